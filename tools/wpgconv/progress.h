// The progress bar of a batch on standard error, and the messages that interrupt it.
#pragma once

#include <cstddef>
#include <string>

namespace wpgconv {

// The progress bar on standard error, drawn only when it is a terminal.
class Progress {
 public:
  Progress(std::size_t total, bool show) : total_(total), show_(show) {}
  // One line for the user, "wpgconv: " first, above the bar.
  void message(const std::string& line);
  // One more file done.
  void step();
  // Takes the bar off the terminal.
  void clear();

 private:
  void draw();
  std::size_t total_;
  std::size_t done_ = 0;
  bool show_;
};

}  // namespace wpgconv
