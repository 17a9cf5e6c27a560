#include "lib/run.hpp"

#include "build_settings.hpp"
#include "config/context.hpp"
#include "lib/command_router.hpp"
#include "lib/facilities.hpp"
#include "lib/setup.hpp"
#include "platform/app.hpp"
#include "platform/proxy.hpp"
#include "platform/system.hpp"
#include "startpage/announcements.hpp"
#include "startpage/commands.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace pirsel::app {
namespace {

constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// Builds the generated context on a thread of its own with an 8 MiB stack:
// the embedded tables are large, and the main thread's stack is not made
// for them.
platform::Context build_context_on_own_thread(const ContextBuilder& build) {
  struct Outcome {
    const ContextBuilder* build;
    std::optional<Result<platform::Context>> context;
  } outcome{&build, std::nullopt};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_t thread{};
  const bool created =
      pthread_attr_setstacksize(&attributes, context_thread_stack) == 0 &&
      pthread_create(
          &thread, &attributes,
          [](void* data) -> void* {
            pthread_setname_np(pthread_self(), "gen-context");
            auto* result = static_cast<Outcome*>(data);
            result->context.emplace((*result->build)());
            return nullptr;
          },
          &outcome) == 0;
  pthread_attr_destroy(&attributes);
  if (!created) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);

  if (!outcome.context || !*outcome.context) {
    const std::string reason = outcome.context ? outcome.context->error().text : "no result";
    std::fprintf(stderr, "creating the generated context failed: %s\n", reason.c_str());
    platform::exit_process(101);
  }
  return std::move(*outcome.context).value();
}


void run() {
  platform::AppBuilder builder;
  for (auto& facility : startup_facilities()) builder.add_facility(std::move(facility));
  // The panel check begins before the window is built, so that it runs
  // while the window and the start page load; the page's first question
  // then finds it running or done.
  auto panel_check = startpage::make_panel_check(platform::system_proxy_resolver());
  builder.setup([panel_check](platform::App& app, const platform::AppHandle& handle) {
    panel_check->start_early(app.tasks());
    return setup(app, handle);
  });
  // The start page's reports come on the UI thread, one at a time.
  auto announcer = std::make_shared<startpage::StartPageAnnouncer>(std::string(build::panel_host));
  builder.commands([panel_check, announcer](platform::CommandInvocation& invocation,
                                            platform::TaskRuntime& tasks) {
    return route_command(invocation, tasks, *panel_check, *announcer);
  });
  // The engine looks the panel's name up as soon as it is set up; the start
  // page then opens the connection ahead of its navigation.
  builder.resolve_ahead(std::string(build::panel_host));
  platform::Context context = build_context_on_own_thread(config::build_context);
  auto app = platform::build_app(std::move(builder), std::move(context));
  if (!app) fatal("Pirsel başlatılamadı: " + app.error().text);
  const int code = app.value()->run();
  // Pending background work must not hold the process open.
  platform::exit_process(code);
}

}  // namespace pirsel::app
