/*
 * Keeps yes-or-no answers per origin in a map and carries them to and from JSON text. Loading
 * reads the whole file, parses it and passes each usable entry through remember; saving writes the
 * map as one object under answers_key and hands the text to the atomic replacement. Trouble on the
 * reading side ends in no answers, while saving reports its outcome in the returned Status.
 */
#include "panel/notification_answers.hpp"

#include "platform/atomic_file.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

namespace pirsel::panel {

namespace {
constexpr const char* answers_key = "bildirimler";
}  // namespace

std::optional<bool> NotificationAnswers::answer_for(std::string_view origin) const {
  const auto found = by_origin_.find(origin);
  if (found == by_origin_.end()) return std::nullopt;
  return found->second;
}

void NotificationAnswers::remember(const std::string& origin, bool allowed) {
  // A later answer for the same origin replaces the earlier one.
  by_origin_[origin] = allowed;
}

NotificationAnswers parse_notification_answers(std::string_view text) {
  NotificationAnswers answers;
  // The false turns exceptions off: malformed text gives a discarded value, which the is_object
  // test then turns into no answers.
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return answers;
  const auto found = document.find(answers_key);
  if (found == document.end() || !found->is_object()) return answers;
  for (const auto& [origin, allowed] : found->items()) {
    if (allowed.is_boolean() && !origin.empty()) answers.remember(origin, allowed.get<bool>());
  }
  return answers;
}

std::string serialise_notification_answers(const NotificationAnswers& answers) {
  nlohmann::json by_origin = nlohmann::json::object();
  for (const auto& [origin, allowed] : answers.by_origin()) by_origin[origin] = allowed;
  return nlohmann::json{{answers_key, by_origin}}.dump(2) + "\n";
}

NotificationAnswers load_notification_answers(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return {};
  const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  // A read error halfway leaves only part of the text, so none of it is parsed.
  if (stream.bad()) return {};
  return parse_notification_answers(text);
}

Status save_notification_answers(const std::filesystem::path& file,
                                 const NotificationAnswers& answers) {
  return platform::replace_file_atomically(file, serialise_notification_answers(answers));
}

}  // namespace pirsel::panel
