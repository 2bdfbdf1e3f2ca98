#pragma once
#include "render/Z_ResourceCache.h"
#include "render/Z_SkinWeights.h"

// The cache of skin weights.
class Z_SkinWeightsCache : public Z_ResourceCache<Z_SkinWeights> {};
