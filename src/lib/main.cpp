#include "lib/run.hpp"
#include "platform/log.hpp"

int main() {
  pirsel::log::configure_from_environment();
  pirsel::app::run();
}
