/*
 * Defines the shared empty chunk, built from the member defaults.
 */
#include "audio/MixedAudioChunk.h"

namespace corvel {

const MixedAudioChunk MixedAudioChunk::empty{};

} // namespace corvel
