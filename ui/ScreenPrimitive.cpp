/*
 * Ends a primitive by searching both batch queues for its pointer, queued or not.
 */
#include "ui/ScreenPrimitive.h"

#include "ui/ScreenQuadBatch.h"

ScreenPrimitive::~ScreenPrimitive() { ScreenQuadBatch::Instance().Forget(this); }
