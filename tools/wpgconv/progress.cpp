/*
 * Keeps a one-line bar on standard error by rewriting it in place; a message wipes it, prints its
 * own line and draws the bar again below.
 */
#include "wpgconv/progress.h"

#include <cstdio>

namespace wpgconv {

void Progress::message(const std::string& line) {
  clear();
  std::fprintf(stderr, "wpgconv: %s\n", line.c_str());
  draw();
}

void Progress::step() {
  ++done_;
  draw();
}

void Progress::clear() {
  if (show_) std::fputs("\r\033[K", stderr);
}

void Progress::draw() {
  if (!show_) return;
  constexpr std::size_t kWidth = 30;
  // Multiplying before the whole-number division keeps the fraction: 10 of 40 gives 300 / 40 = 7
  // marks, not 0. A total of zero shows a full bar.
  const std::size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
  std::string bar(filled, '#');
  bar.resize(kWidth, '.');
  std::fprintf(stderr, "\r\033[K[%s] %zu/%zu", bar.c_str(), done_, total_);
  std::fflush(stderr);
}

}  // namespace wpgconv
