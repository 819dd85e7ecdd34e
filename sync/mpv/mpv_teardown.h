// The end of a player core, which no caller waits for without a limit.
//
// mpv_terminate_destroy returns only when the core's playback thread has ended, and that thread
// first waits until every client of the core has gone and every asynchronous request has been
// answered (a script that never leaves, a hook that is never continued, a sound output that
// never opens keep it waiting, without a limit). So the widgets hand their core to end_core,
// which ends it on a thread of its own; whoever must not wait for ever (the program's quit)
// waits with wait_for_cores until a deadline and learns which cores have not ended.
//
// libmpv's rules this relies on: a handle may be used from any thread, but
// mpv_terminate_destroy must be the last call on it and race with no other call on the same
// handle, so the widget forgets its handle before handing it over; the wakeup and render
// update callbacks are cleared first (clearing them waits for a call under way, so none runs
// afterwards); the render context is freed, on the thread whose GL context it draws with,
// before its core is destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <mpv/client.h>

namespace mpv::qt {

// Registers a core whose end begins now under name (as the log names it) and returns its
// ticket; the core counts as ending from here until end_core's thread has destroyed it.
std::uint64_t announce_core_end(std::string name);

// Ends core on a thread of its own (mpv_terminate_destroy) and returns at once; the ticket
// comes from announce_core_end. The caller must not use core afterwards.
void end_core(std::uint64_t ticket, mpv_handle* core);

// The names of the cores announced and not yet ended, oldest first.
std::vector<std::string> cores_ending();

// Waits until every announced core has ended or the deadline has passed; returns the cores
// still ending.
std::vector<std::string> wait_for_cores(std::chrono::steady_clock::time_point deadline);

// Called right after each core has been destroyed (on its teardown thread, or where a core that
// could not start was destroyed); an empty listener stops the calls. mpv puts SIGINT, SIGQUIT and
// SIGTERM back to their default handling when the core that owns the terminal ("terminal" =
// "yes") ends, whatever handlers the host had installed: a host that catches them installs its
// handlers again here. Until it has, a signal gets the default action: see hold_terminal.
void set_after_core_end(std::function<void()> listener);

// Destroys core on the calling thread (mpv_terminate_destroy), then calls the listener of
// set_after_core_end. For a core that never played (its start failed); end_core ends the rest.
void destroy_core(mpv_handle* core);

// mpv's own log, routed into the program's: every core made afterwards sends its messages at
// level (an mpv log level such as "debug") to sink, one line each ("<core> [<module>] <text>"),
// from a thread of its own, its teardown included. An empty level stops it for later cores.
// The sink is called from several threads.
void route_core_logs(const std::string& level, std::function<void(const std::string&)> sink);

// Called by create_core: starts the log route for a new core named name, when one is set.
void attach_core_log(mpv_handle* core, const std::string& name);

}  // namespace mpv::qt
