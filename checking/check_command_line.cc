// checking/check_command_line.cc: reading reccheck's argument list.
#include "checking/check_command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "command_line/command_line.h"
#include "command_line/decimal_reading.h"
#include "command_line/field_spec.h"
#include "ranges/part_ranges.h"

// Turns reccheck's argument list into check_settings, or into one message with status 1.
// read_check_command_line first finds the "--" that parts reccheck's own arguments from recgen's,
// hands the options before it to readers that fill the settings, and only then tests which options
// go together. Keys are first read against the longest record allowed, since the real length may
// not be known yet; fit_keys reads their kept texts again once it is. Nothing is undone on a
// refusal: after a false return the settings are partly filled.
const char* const check_version_line = "reccheck " RECGEN_VERSION "\n";

namespace {

bool is_end_of_options(const char* argument) { return std::strcmp(argument, "--") == 0; }

// The text that "--help" or "--version" asks for; a check for any other argument.
check_request requested_text(const char* argument) {
  if (std::strcmp(argument, "--help") == 0) return check_request::help;
  if (std::strcmp(argument, "--version") == 0) return check_request::version;
  return check_request::check;
}

// The message, then the usage line (for the message's last "%s").
bool usage_failure(run_failure* failure, const char* message, const char* argument = nullptr) {
  // A null argument selects the form with one string, so a message passed without an argument must
  // hold a single "%s", for the usage line, and one passed with it must hold two.
  if (argument == nullptr) return failed(failure, 1, message, check_usage_line);
  return failed(failure, 1, message, argument, check_usage_line);
}

bool add_key(check_settings* settings, const char* argument, run_failure* failure) {
  // What read_field_spec says here is dropped: reccheck gives its own message, which shows how a
  // key is written.
  run_failure refused;
  field_spec key;
  if (!read_field_spec(argument, max_record_length, &key, &refused)) {
    return usage_failure(failure, "reccheck: invalid key: %s (start:width or start-end, 0 to 99 wide)\n%s", argument);
  }
  // The text is kept beside the key it gave, at the same index, because fit_keys has to read it
  // again.
  settings->key_arguments[static_cast<std::size_t>(settings->key_count)] = argument;
  settings->keys[static_cast<std::size_t>(settings->key_count)] = key;
  ++settings->key_count;
  return true;
}

// -l, as recgen reads it: 1 to 32767 characters.
bool read_length(check_settings* settings, const char* value, run_failure* failure) {
  // Text that is not all digits becomes 0, which the range test refuses together with a real 0, so
  // "12x" and "0" get the same message.
  const std::int64_t length = is_all_digits(value) ? read_leading_digits(value) : 0;
  if (length < 1 || length > max_record_length) {
    return usage_failure(failure, "reccheck: invalid length: %s (1 to 32767)\n%s", value);
  }
  // The range test comes first, so the cast to int loses nothing. As 0 is never stored, later
  // tests can take a record_length other than 0 to mean that -l was given.
  settings->record_length = static_cast<int>(length);
  settings->length_argument = value;
  return true;
}

// -o: the report's file, any name but an empty one.
bool read_report_path(check_settings* settings, const char* value, run_failure* failure) {
  // An empty value can come only from the next argument, as in -o "", since a value attached to
  // the letter has at least one character.
  if (value[0] == '\0') return usage_failure(failure, "reccheck: -o needs a file\n%s");
  settings->report_path = value;
  return true;
}

// -j: the threads that check, 1 to most_check_threads.
bool read_threads(check_settings* settings, const char* value, run_failure* failure) {
  // As in read_length, 0 stands for text that is no number and is refused, so a stored thread
  // count is at least 1.
  const std::int64_t threads = is_all_digits(value) ? read_leading_digits(value) : 0;
  if (threads < 1 || threads > most_check_threads) {
    return usage_failure(failure, "reccheck: invalid thread count: %s (1 to 256)\n%s", value);
  }
  settings->threads = static_cast<int>(threads);
  return true;
}

// --part R/N, R/N in `value`.
bool read_part(check_settings* settings, const char* value, run_failure* failure) {
  if (!read_part_of(value, &settings->part, &settings->parts)) {
    return usage_failure(failure, "reccheck: invalid part: %s (give R/N, 0 <= R < N, e.g. 3/8)\n%s", value);
  }
  // Set only once R/N has been accepted; the other code asks has_part, not the two numbers,
  // whether there is a part.
  settings->has_part = true;
  return true;
}

// Reads a long option, "--part R/N", "--part=R/N" or "--combine"; *i
// moves past a value given as the next argument. False, with nothing read,
// for any other.
bool read_long_option(int* i, int end, const char* const* argv, check_settings* settings, run_failure* failure) {
  const char* argument = argv[*i];
  if (std::strcmp(argument, "--combine") == 0) {
    settings->combine = true;
    return true;
  }
  // 7 is the length of "--part=", so "--part=3/8" passes on "3/8". The next line wants "--part"
  // exactly, which makes "--parts" an invalid option.
  if (std::strncmp(argument, "--part=", 7) == 0) return read_part(settings, argument + 7, failure);
  if (std::strcmp(argument, "--part") != 0) return usage_failure(failure, "reccheck: invalid option: %s\n%s", argument);
  if (*i + 1 >= end) return usage_failure(failure, "reccheck: --part needs R/N\n%s");
  // Moving the caller's index past the value keeps its loop from reading R/N as a file.
  return read_part(settings, argv[++*i], failure);
}

// What --part and --combine take with them. False, with the message in
// *failure, for what they refuse.
bool fit_part_and_combine(check_settings* settings, run_failure* failure) {
  if (settings->has_part) {
    if (settings->combine) return usage_failure(failure, "reccheck: --part checks a part; --combine, reports\n%s");
    if (!settings->has_command_line) {
      return usage_failure(failure, "reccheck: --part needs a recgen command line after --\n%s");
    }
    if (settings->file_count > 1) return usage_failure(failure, "reccheck: --part checks one FILE, the part\n%s");
    if (settings->check_order) {
      return usage_failure(failure, "reccheck: --part checks the records in the order written, as -e: not with -s\n%s");
    }
    // A part is compared in written order, so --part turns on -e by itself. The test of --combine
    // below can't trip over this, because --part with --combine was refused above.
    settings->exact_order = true;
  }
  // A record length or a thread count of 0 means that its option was not given. -q, -o and
  // recgen's arguments stay allowed with --combine.
  if (settings->combine && (settings->check_order || settings->exact_order || settings->key_count > 0 ||
                            settings->record_length != 0 || settings->threads != 0)) {
    return usage_failure(failure,
                         "reccheck: --combine takes the settings of the reports: not with -s, -e, -k, -l or -j\n%s");
  }
  return true;
}

// Reads one argument of options ("-se", "-k1:3", "-k", "-l", "-o" or "-j"
// with the value next). *i moves past a value given as the next argument.
bool read_options(int* i, int end, const char* const* argv, check_settings* settings, run_failure* failure) {
  const char* argument = argv[*i];
  // Letters can be grouped: "-sek1:3" sets -s and -e, then reads "1:3" as a key. The letters that
  // take a value return from the loop, so what follows them is their value and not more letters:
  // "-lq" asks for the length "q" and is refused.
  for (const char* letter = argument + 1; *letter != '\0'; ++letter) {
    switch (*letter) {
      case 'q':
        settings->quiet = true;
        break;
      case 's':
        settings->check_order = true;
        break;
      case 'e':
        settings->exact_order = true;
        break;
      case 't':
        settings->lf_lines = true;
        break;
      case 'k':
        if (letter[1] != '\0') return add_key(settings, letter + 1, failure);
        if (*i + 1 >= end) return usage_failure(failure, "reccheck: -k needs a key\n%s");
        return add_key(settings, argv[++*i], failure);
      case 'l':
        if (letter[1] != '\0') return read_length(settings, letter + 1, failure);
        if (*i + 1 >= end) return usage_failure(failure, "reccheck: -l needs a length\n%s");
        return read_length(settings, argv[++*i], failure);
      case 'o':
        if (letter[1] != '\0') return read_report_path(settings, letter + 1, failure);
        if (*i + 1 >= end) return usage_failure(failure, "reccheck: -o needs a file\n%s");
        return read_report_path(settings, argv[++*i], failure);

      case 'j':
        if (letter[1] != '\0') return read_threads(settings, letter + 1, failure);
        if (*i + 1 >= end) return usage_failure(failure, "reccheck: -j needs a thread count\n%s");
        return read_threads(settings, argv[++*i], failure);
      default:
        // The whole argument is named, not the one letter: "-sx" is reported as "-sx".
        return usage_failure(failure, "reccheck: invalid option: %s\n%s", argument);
    }
  }
  return true;
}

// recgen's message for its arguments as it stands in *failure, after a
// prefix that says whose arguments they are, with status 1 whatever
// recgen's own status.
bool refused_by_recgen(run_failure* failure) {
  // *failure keeps a pointer to this text, so it must outlive the call; a later refusal on the
  // same thread overwrites it. A text longer than 255 characters is cut.
  thread_local char message[256];  // one for each thread: the ranks of a check may be threads
  std::snprintf(message, sizeof message, "%s%s", recgen_arguments_prefix, failure->message);
  failure->message = message;
  failure->status = 1;
  return false;
}

}  // namespace

bool read_check_command_line(int argc, const char* const* argv, check_settings* settings, run_failure* failure) {
  // Ends at the first "--", or at argc without one. Finding it before any option is read means
  // that an option lacking its value, as in "-o -- 100", is told so instead of taking "--" as the
  // value.
  int end = 1;
  while (end < argc && !is_end_of_options(argv[end])) ++end;
  // A file or a key uses up at least one argument, so argc entries are enough for each array, and
  // the code that appends to them needs no test for room.
  const std::size_t most = static_cast<std::size_t>(argc);
  if (!allocate(&settings->files, most) || !allocate(&settings->key_arguments, most) ||
      !allocate(&settings->keys, most)) {
    return failed_for_memory(failure, check_memory_message);
  }
  for (int i = 1; i < end; ++i) {
    const char* argument = argv[i];
    // Looked at for each argument in option position, so the request is a check again after every
    // ordinary one. A value taken by the option before it is skipped: "-o --help" names a file.
    settings->request = requested_text(argument);
    if (settings->request != check_request::check) return true;
    if (argument[0] == '-' && argument[1] == '-') {
      if (!read_long_option(&i, end, argv, settings, failure)) return false;
    } else if (argument[0] == '-' && argument[1] != '\0') {
      // A lone "-" has no letter after it and goes to the files below, where it stands for
      // standard input.
      if (!read_options(&i, end, argv, settings, failure)) return false;
    } else {
      settings->files[static_cast<std::size_t>(settings->file_count++)] = argument;
    }
  }
  settings->has_command_line = end < argc;
  if (settings->has_command_line) {
    settings->recgen_arguments = argv + end + 1;
    settings->recgen_argument_count = argc - end - 1;
  }
  if (settings->file_count == 0) {
    return usage_failure(failure,
                         settings->combine ? "reccheck: no REPORT to combine\n%s" : "reccheck: no FILE to check\n%s");
  }
  if (!fit_part_and_combine(settings, failure)) return false;
  // Comes after fit_part_and_combine, which may have turned exact_order on; in that case the
  // command line has been found there already.
  if (settings->exact_order && !settings->has_command_line) {
    return usage_failure(failure, "reccheck: -e needs a recgen command line after --\n%s");
  }
  if (settings->key_count > 0 && !settings->check_order) return usage_failure(failure, "reccheck: -k needs -s\n%s");
  // Passes the arguments from "--" on, so that "--" stands where a program's name would. For
  // "reccheck f -- 100 10", argc is 5 and end is 2: three entries are passed, of which two are
  // recgen's arguments.
  if (settings->has_command_line && !read_command_line(argc - end, argv + end, &settings->recgen, failure)) {
    return refused_by_recgen(failure);
  }
  // Must follow read_command_line, which fills in recgen's record length. An -l that agrees with
  // it is accepted; the message shows the length as it was typed.
  if (settings->has_command_line && settings->record_length != 0 &&
      settings->record_length != settings->recgen.record_length) {
    return usage_failure(failure, "reccheck: -l %s is not the record length of recgen's arguments\n%s",
                         settings->length_argument);
  }
  return true;
}

bool reads_as_recgen_argument(const char* argument) {
  field_spec field;
  // Both the field and the refusal are thrown away, as only the verdict counts.
  run_failure refused;
  return is_all_digits(argument) || read_field_spec(argument, max_record_length, &field, &refused);
}

bool fit_keys(check_settings* settings, int record_length, run_failure* failure) {
  // The message takes its figures as text, and the text has to last beyond this call. 16
  // characters hold any 32-bit int: at most 11 with the sign, and the NUL.
  thread_local char length_text[16];  // one for each thread, as above
  for (int i = 0; i < settings->key_count; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    run_failure refused;
    // Reads the text anew with the real length as the limit: "5:10" covers columns 5 to 14 and is
    // refused for records of 12. Keys before a refused one have been replaced by then.
    if (!read_field_spec(settings->key_arguments[at], record_length, &settings->keys[at], &refused)) {
      std::snprintf(length_text, sizeof length_text, "%d", record_length);
      return failed(failure, 1, "reccheck: key %s reaches past the record of %s characters\n",
                    settings->key_arguments[at], length_text);
    }
  }
  return true;
}
