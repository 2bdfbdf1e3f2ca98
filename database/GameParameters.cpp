/*
 * Defines the shared record pointer, null until other code sets it.
 */
#include "database/GameParameters.h"

const GameParametersRecord* GameParameters::current = nullptr;
