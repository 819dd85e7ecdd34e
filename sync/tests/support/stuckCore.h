// A player core whose end never comes, handed over for its end as the program's widgets hand
// theirs: a second client of it never leaves, as a script that hangs would not. Header only.
#pragma once

#include <mpv/client.h>

#include "mpv/mpv_teardown.h"

namespace velmora_test {

inline void hand_over_a_core_that_cannot_end()
{
    mpv_handle* core = mpv_create();
    mpv_set_option_string(core, "ao", "null");
    mpv_set_option_string(core, "vo", "null");
    mpv_initialize(core);
    mpv_create_client(core, "stays");
    mpv::qt::end_core(mpv::qt::announce_core_end("audio core 7 (stuck.wav)"), core);
}

}  // namespace velmora_test
