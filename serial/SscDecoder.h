#pragma once

namespace kavrel {

// How an SSC unit reads its byte stream: a command is 255 (sync), servo
// number, position. A 255 starts a command only where a command may start;
// inside a command it is data, so servo 255 and position 255 are ordinary
// values. Bytes that come while the unit waits for a sync are skipped: the
// next 255 after a complete command starts a new one, which is how the unit
// finds its way back after a lost or stray byte.
class SscDecoder
{
public:
    enum class Took
    {
        Skipped, // not a sync where one was awaited
        Part,    // a sync or a servo number
        Command  // a position: command() is complete
    };

    Took take(unsigned char byte)
    {
        switch (expect_) {
        case Expect::Sync:
            if (byte != 255)
                return Took::Skipped;
            expect_ = Expect::Servo;
            return Took::Part;
        case Expect::Servo:
            servo_ = byte;
            expect_ = Expect::Position;
            return Took::Part;
        case Expect::Position:
            position_ = byte;
            expect_ = Expect::Sync;
            return Took::Command;
        }
        return Took::Skipped;
    }
    // The servo and position of the last complete command.
    int servo() const { return servo_; }
    int position() const { return position_; }
    // Back to waiting for a sync.
    void reset() { expect_ = Expect::Sync; }

private:
    enum class Expect
    {
        Sync,
        Servo,
        Position
    };
    Expect expect_ = Expect::Sync;
    int servo_ = 0;
    int position_ = 0;
};

} // namespace kavrel
