#include "pathing/DynamicConnectivity.h"

void DynamicConnectivity::AddRoadblockLinks(int32_t) {}

void DynamicConnectivity::OnRoadblockChanged(int32_t) {}
