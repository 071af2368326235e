#include "link/SteadyClock.h"
