#include "startpage/head_start.hpp"

#include <utility>

namespace pirsel::startpage {

void HeadStart::begin() {
  std::lock_guard lock(mutex_);
  if (state_ == State::not_begun) state_ = State::running;
}

void HeadStart::end(bool reachable, Clock::time_point now) {
  Responder waiting;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::running) return;
    answer_ = reachable;
    ended_at_ = now;
    waiting = std::move(waiting_);
    state_ = waiting ? State::used : State::ended;
  }
  // Answered outside the lock: a responder may finish its request at once.
  if (waiting) waiting->resolve(reachability_json(reachable));
}

bool HeadStart::take(const Responder& responder, Clock::time_point now) {
  bool answer = false;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::running && !waiting_) {
      waiting_ = responder;
      return true;
    }
    if (state_ != State::ended || now - ended_at_ > fresh_for_) return false;
    state_ = State::used;
    answer = answer_;
  }
  responder->resolve(reachability_json(answer));
  return true;
}

}  // namespace pirsel::startpage
