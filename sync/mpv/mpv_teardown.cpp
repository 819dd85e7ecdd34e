#include "mpv/mpv_teardown.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace mpv::qt {
namespace {

// Never destroyed: a core's thread may still report its end while the process exits.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::uint64_t next_ticket = 1;
    std::map<std::uint64_t, std::string> ending;  // by ticket, so oldest first
    std::string log_level;
    std::shared_ptr<const std::function<void(const std::string&)>> log_sink;
    std::shared_ptr<const std::function<void()>> after_end;
};

Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// A normal exit waits a little for the cores still ending, so that no libmpv thread runs
// while the process's static objects go; the program's quit has waited already.
void wait_at_exit()
{
    wait_for_cores(std::chrono::steady_clock::now() + std::chrono::seconds(10));
}

void name_thread(const char* name)
{
    pthread_setname_np(pthread_self(), name);  // at most 15 characters
}

}  // namespace

std::uint64_t announce_core_end(std::string name)
{
    static std::once_flag exit_wait;
    std::call_once(exit_wait, [] { std::atexit(wait_at_exit); });
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    const std::uint64_t ticket = r.next_ticket++;
    r.ending.emplace(ticket, std::move(name));
    return ticket;
}

void destroy_core(mpv_handle* core)
{
    mpv_terminate_destroy(core);
    Registry& r = registry();
    std::shared_ptr<const std::function<void()>> after_end;
    {
        std::lock_guard lock(r.mutex);
        after_end = r.after_end;
    }
    if (after_end)
        (*after_end)();
}

void end_core(std::uint64_t ticket, mpv_handle* core)
{
    std::thread([ticket, core] {
        name_thread("core teardown");
        destroy_core(core);
        Registry& r = registry();
        {
            std::lock_guard lock(r.mutex);
            r.ending.erase(ticket);
        }
        r.ended.notify_all();
    }).detach();
}

std::vector<std::string> cores_ending()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& [ticket, name] : r.ending)
        names.push_back(name);
    return names;
}

std::vector<std::string> wait_for_cores(std::chrono::steady_clock::time_point deadline)
{
    Registry& r = registry();
    {
        std::unique_lock lock(r.mutex);
        r.ended.wait_until(lock, deadline, [&] { return r.ending.empty(); });
    }
    return cores_ending();
}

void set_after_core_end(std::function<void()> listener)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.after_end = listener ? std::make_shared<const std::function<void()>>(std::move(listener)) : nullptr;
}

void route_core_logs(const std::string& level, std::function<void(const std::string&)> sink)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.log_level = level;
    r.log_sink = level.empty() || !sink ? nullptr
                                         : std::make_shared<const std::function<void(const std::string&)>>(
                                               std::move(sink));
}

void attach_core_log(mpv_handle* core, const std::string& name)
{
    std::string level;
    std::shared_ptr<const std::function<void(const std::string&)>> sink;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        level = r.log_level;
        sink = r.log_sink;
    }
    if (!sink)
        return;
    // A client of its own, drained by its own thread: the widget's handle is drained on the GUI
    // thread only while it lives, and nothing drains it while the core ends. The core waits for
    // this client at its end; it leaves once the core has said it shuts down and has been quiet
    // for a moment, so that the teardown's own messages are in the log too.
    mpv_handle* client = mpv_create_client(core, "velmora-log");
    if (client == nullptr)
        return;
    mpv_request_log_messages(client, level.c_str());
    std::thread([client, sink, name] {
        name_thread("core log");
        bool shutting_down = false;
        for (;;) {
            mpv_event* event = mpv_wait_event(client, shutting_down ? 0.3 : -1);
            if (event->event_id == MPV_EVENT_NONE && shutting_down)
                break;
            if (event->event_id == MPV_EVENT_SHUTDOWN) {
                if (!shutting_down)
                    (*sink)(name + " shuts down");
                shutting_down = true;
            } else if (event->event_id == MPV_EVENT_LOG_MESSAGE) {
                const auto* message = static_cast<const mpv_event_log_message*>(event->data);
                std::string text = message->text ? message->text : "";
                while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                    text.pop_back();
                (*sink)(name + " [" + (message->prefix ? message->prefix : "") + "] " +
                        (message->level ? message->level : "") + ": " + text);
            }
        }
        (*sink)(name + " log client leaves");
        mpv_destroy(client);
    }).detach();
}

}  // namespace mpv::qt
