#include "buildings/Building.h"
