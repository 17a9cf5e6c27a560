#include "platform/core_commands.hpp"

#include "platform/window.hpp"

#include <filesystem>
#include <functional>
#include <map>

namespace pirsel::platform {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Command = std::function<Result<json>(const json& arguments, const CoreCommandScope&)>;

Result<std::string> string_argument(const json& arguments, const char* key) {
  if (!arguments.is_object() || !arguments.contains(key) || !arguments[key].is_string()) {
    return make_error(std::string("missing text argument \"") + key + "\"");
  }
  return arguments[key].get<std::string>();
}

Result<std::vector<std::string>> paths_argument(const json& arguments) {
  if (!arguments.is_object() || !arguments.contains("paths") || !arguments["paths"].is_array()) {
    return make_error("missing list argument \"paths\"");
  }
  std::vector<std::string> paths;
  for (const auto& path : arguments["paths"]) {
    if (!path.is_string()) return make_error("every entry of \"paths\" must be text");
    paths.push_back(path.get<std::string>());
  }
  return paths;
}

// Paths are read the way the running system spells them. A trailing
// separator names the same entry, so it does not change base or directory
// names.
std::string without_trailing_separators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string normalized(const std::string& path) {
  if (path.empty()) return ".";
  return fs::path(path).lexically_normal().generic_string();
}

std::string basename_of(const std::string& path) {
  const auto trimmed = without_trailing_separators(path);
  if (trimmed == "/") return "";
  const auto slash = trimmed.rfind('/');
  return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

std::string dirname_of(const std::string& path) {
  const auto trimmed = without_trailing_separators(path);
  const auto slash = trimmed.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return without_trailing_separators(trimmed.substr(0, slash));
}

// The extension with its dot; a leading dot (".profile") is part of the name.
std::string extname_of(const std::string& path) {
  const auto name = basename_of(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return "";
  return name.substr(dot);
}

template <class F>
Command on_path(F f) {
  return [f](const json& arguments, const CoreCommandScope&) -> Result<json> {
    auto path = string_argument(arguments, "path");
    if (!path) return path.error();
    return json(f(path.value()));
  };
}

template <class F>
Command on_paths(F f) {
  return [f](const json& arguments, const CoreCommandScope&) -> Result<json> {
    auto paths = paths_argument(arguments);
    if (!paths) return paths.error();
    return json(f(paths.value()));
  };
}

template <class F>
Command on_window(F f) {
  return [f](const json&, const CoreCommandScope& scope) -> Result<json> { return f(scope); };
}

json size_json(Size size) { return {{"width", size.width}, {"height", size.height}}; }
json position_json(Position position) { return {{"x", position.x}, {"y", position.y}}; }

const std::map<std::string, Command, std::less<>>& commands() {
  static const std::map<std::string, Command, std::less<>> table = {
      {"core:path|basename",
       [](const json& arguments, const CoreCommandScope&) -> Result<json> {
         auto path = string_argument(arguments, "path");
         if (!path) return path.error();
         auto name = basename_of(path.value());
         if (arguments.contains("ext") && arguments["ext"].is_string()) {
           const auto ext = arguments["ext"].get<std::string>();
           if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) {
             name.resize(name.size() - ext.size());
           }
         }
         return json(name);
       }},
      {"core:path|dirname", on_path(dirname_of)},
      {"core:path|extname", on_path(extname_of)},
      {"core:path|normalize", on_path(normalized)},
      {"core:path|is_absolute", on_path([](const std::string& p) { return fs::path(p).is_absolute(); })},
      {"core:path|join", on_paths([](const std::vector<std::string>& paths) {
         std::string joined;
         for (const auto& path : paths) {
           if (path.empty()) continue;
           joined += joined.empty() ? path : "/" + path;
         }
         return normalized(joined);
       })},
      {"core:path|resolve", on_paths([](const std::vector<std::string>& paths) {
         std::error_code error;
         fs::path resolved = fs::current_path(error);
         for (const auto& path : paths) {
           if (!path.empty()) resolved /= path;  // an absolute path replaces what came before
         }
         return without_trailing_separators(normalized(resolved.generic_string()));
       })},
      {"core:app|name", [](const json&, const CoreCommandScope& s) -> Result<json> {
         return json(s.context.package.name);
       }},
      {"core:app|version", [](const json&, const CoreCommandScope& s) -> Result<json> {
         return json(s.context.package.version);
       }},
      {"core:app|identifier", [](const json&, const CoreCommandScope& s) -> Result<json> {
         return json(s.context.identifier);
       }},
      {"core:app|framework_version", [](const json&, const CoreCommandScope& s) -> Result<json> {
         return json(s.framework_version);
       }},
      {"core:window|title", on_window([](const CoreCommandScope& s) -> Result<json> {
         return json(s.window_title);
       })},
      {"core:window|inner_size", on_window([](const CoreCommandScope& s) -> Result<json> {
         return size_json(s.window.inner_size());
       })},
      {"core:window|outer_position", on_window([](const CoreCommandScope& s) -> Result<json> {
         return position_json(s.window.outer_position());
       })},
      {"core:window|scale_factor", on_window([](const CoreCommandScope& s) -> Result<json> {
         return json(s.window.scale_factor());
       })},
      {"core:window|available_monitors", on_window([](const CoreCommandScope& s) -> Result<json> {
         json monitors = json::array();
         for (const auto& monitor : s.window.monitors()) {
           monitors.push_back({{"position", position_json(monitor.bounds.position)},
                               {"size", size_json(monitor.bounds.size)},
                               {"scale_factor", monitor.scale_factor}});
         }
         return monitors;
       })},
      {"core:window|is_fullscreen", on_window([](const CoreCommandScope& s) -> Result<json> {
         auto fullscreen = s.window.is_fullscreen();
         if (!fullscreen) return fullscreen.error();
         return json(fullscreen.value());
       })},
      {"core:window|is_maximized", on_window([](const CoreCommandScope& s) -> Result<json> {
         return json(s.window.is_maximized());
       })},
      {"core:window|is_minimized", on_window([](const CoreCommandScope& s) -> Result<json> {
         return json(s.window.is_minimized());
       })},
      {"core:window|is_visible", on_window([](const CoreCommandScope& s) -> Result<json> {
         return json(s.window.is_visible());
       })},
      {"core:window|is_decorated", on_window([](const CoreCommandScope& s) -> Result<json> {
         return json(s.window.is_decorated());
       })},
  };
  return table;
}

}  // namespace

Result<nlohmann::json> run_core_command(std::string_view name, const nlohmann::json& arguments,
                                        const CoreCommandScope& scope) {
  const auto found = commands().find(name);
  if (found == commands().end()) {
    return make_error("command " + std::string(name) + " is not available in this program");
  }
  return found->second(arguments, scope);
}

}  // namespace pirsel::platform
