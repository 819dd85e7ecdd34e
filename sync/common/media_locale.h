// Process locale required by libmpv/FFmpeg's ASCII filter grammar.
#pragma once

// Puts the numeric and collation categories back to "C" (creating the application object sets
// them from the user's environment); character types and the rest stay as they are.
void configure_media_locale();
