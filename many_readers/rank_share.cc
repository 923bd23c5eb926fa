// many_readers/rank_share.cc: the messages that every phase of the check by ranks writes in the program's name.
#include "many_readers/rank_share.h"

#include <cstring>
#include <string>

#include "many_readers/result_packing.h"

std::string own_message(const rank_run& run, const std::string& text) {
  return std::string(run.options->program) + ": " + text + "\n";
}

std::string on_host(const rank_run& run, const char* file, const std::string& what) {
  return own_message(run, std::string(file) + " on host " + run.world->host + ": " + what);
}

std::string failure_words(const run_failure& failure, const char* file) {
  constexpr const char* file_lead = "reccheck: %s: ";
  run_failure words = failure;
  if (std::strcmp(failure.argument, file) == 0 &&
      std::strncmp(failure.message, file_lead, std::strlen(file_lead)) == 0) {
    words.message += std::strlen(file_lead);
    words.argument = failure.detail;
    words.detail = "";
  }
  std::string text = failure_text(words);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
