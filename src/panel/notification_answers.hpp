#pragma once

#include "platform/result.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pirsel::panel {

// The file in the user's data folder, under the application identifier,
// that keeps the user's answers to "may this origin show notifications".
inline constexpr std::string_view notification_answers_file_name = "bildirim-izinleri.json";

// The user's answers, by origin ("https://host"). An origin never asked has
// no answer.
class NotificationAnswers {
 public:
  std::optional<bool> answer_for(std::string_view origin) const;
  void remember(const std::string& origin, bool allowed);
  const std::map<std::string, bool, std::less<>>& by_origin() const { return by_origin_; }

 private:
  std::map<std::string, bool, std::less<>> by_origin_;
};

// The file's text: {"bildirimler": {"<origin>": true | false, ...}}. Text
// that is not such an object gives no answers; entries whose answer is not
// true or false are left out, the others kept.
NotificationAnswers parse_notification_answers(std::string_view text);
std::string serialise_notification_answers(const NotificationAnswers& answers);

// A missing or unreadable file gives no answers.
NotificationAnswers load_notification_answers(const std::filesystem::path& file);
// Replaces the file atomically: a failed write leaves the old file whole.
Status save_notification_answers(const std::filesystem::path& file,
                                 const NotificationAnswers& answers);

}  // namespace pirsel::panel
