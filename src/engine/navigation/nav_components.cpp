// Registrations of the bake settings and the geometry marker.
#include "platform/navigation.h"

namespace bw {

REGISTER_RECORD(NavMeshAgentType, Fields(radius, height));
REGISTER_COMPONENT(NavMeshSettings, Fields(agentTypes, agentRadius, agentHeight, agentMaxClimb, agentMaxSlope, cellSize, cellHeight,
                                           tileSize));
REGISTER_COMPONENT(NavMeshSource, Fields(walkable, area));

}  // namespace bw
