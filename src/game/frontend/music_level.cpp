/*
 * Registers MusicLevel with its volume field; the class has no behaviour of its own.
 */
#include "game/frontend/music_level.h"

namespace bw {

REGISTER_COMPONENT(MusicLevel, Fields(volume));

}  // namespace bw
