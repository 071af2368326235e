#pragma once

#include <QString>
#include <optional>
#include <sys/types.h>

namespace kavrel::endpoint {

// Where the peers of the command link listen: one local socket per peer
// application, $XDG_RUNTIME_DIR/kavrel-link/<application>.sock. The runtime
// directory belongs to the user alone; the kavrel-link folder in it is created
// with mode 0700 and refused when it belongs to someone else or others may
// enter it. There is no fallback to a shared folder such as /tmp, and the
// abstract socket namespace (which has no permissions at all) is never used.

// An application name may be used as a file name: 1 to 64 letters, digits,
// '-', '_' and '.', not starting with '.'. Nothing else can make it a path.
bool validApplicationName(QStringView name);

// The folder of the sockets, created when missing. nullopt, with the reason
// in *error, when XDG_RUNTIME_DIR is unset or not absolute, or when the folder
// cannot be made private.
std::optional<QString> socketDirectory(QString* error = nullptr);

// The socket of `application`; nullopt with the reason for a bad name or a
// directory that cannot be used.
std::optional<QString> socketPath(const QString& application, QString* error = nullptr);

// The user id at the other end of a connected local socket (SO_PEERCRED).
std::optional<uid_t> peerUid(qintptr socketDescriptor);

// A connection is accepted only from (or to) the same user.
inline bool acceptablePeer(std::optional<uid_t> peer, uid_t self)
{
    return peer.has_value() && *peer == self;
}

} // namespace kavrel::endpoint
