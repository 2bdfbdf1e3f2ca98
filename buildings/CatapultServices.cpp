/*
 * Holds the single hook table; Clear puts every hook back to null.
 */
#include "buildings/CatapultServices.h"

namespace {
CatapultServices g_catapultServices;
}

CatapultServices& CatapultServices::Installed() { return g_catapultServices; }
void CatapultServices::Clear() { g_catapultServices = CatapultServices{}; }
