#include "serial/SteadyClock.h"
