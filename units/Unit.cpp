#include "units/Unit.h"
