/*
 * Builds manual pages and the bash, zsh and fish completion scripts as strings. One manual page
 * and the three scripts are drawn from the CLI11 option table, so they follow it when it changes;
 * the desktop program's page comes from fixed help texts instead. Small helpers escape text for
 * roff or a shell, and the public functions join the pieces with markup. Text has to be escaped
 * before markup is added to it, or the markup would be escaped as well.
 */
#include "clidocs.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "kappusage.h"

namespace {

// ---- Manual pages ---------------------------------------------------------

// Escaped roff text as lines: none taken for a request.
std::string Lines(const std::string& inText) {
  // Each line gets a newline, also a last one that had none, so the caller can put a request
  // straight after. Empty text gives nothing.
  std::string lines;
  std::istringstream in(inText);
  for (std::string line; std::getline(in, line);) {
    // roff takes a line that starts with a full stop or an apostrophe as a request. The added mark
    // prints nothing but is no longer either of them, so ".config" is printed as text.
    if (!line.empty() && (line[0] == '.' || line[0] == '\'')) lines += "\\&";
    lines += line + "\n";
  }
  return lines;
}

// Words for roff: backslashes and hyphens escaped.
std::string RoffWords(const std::string& inText) {
  // Works in a single pass, so the backslashes it adds are not escaped again.
  std::string text;
  for (const char c : inText) {
    if (c == '\\') {
      text += "\\e";
    } else if (c == '-') {
      text += "\\-";
    } else {
      text += c;
    }
  }
  return text;
}

// Lines for roff: words escaped, and no line taken for a request.
std::string Roff(const std::string& inText) { return Lines(RoffWords(inText)); }

// Whether the option takes a value: a flag takes none.
bool TakesValue(const CLI::Option& inOption) { return inOption.get_expected_max() != 0; }

// The name of an option's value, without what a check of it adds.
std::string ValueName(const CLI::Option& inOption) {
  const std::string type = inOption.get_type_name();
  // A type name "N:POSITIVE" gives "N"; without a colon the whole name is kept.
  return type.substr(0, type.find(':'));
}

// The first sentence of inText, without its full stop.
std::string FirstSentence(const std::string& inText) {
  // Without a full stop followed by a space the whole text is taken, and the stop that may end it
  // is removed below.
  const size_t end = inText.find(". ");
  std::string sentence = inText.substr(0, end);
  if (!sentence.empty() && sentence.back() == '.') sentence.pop_back();
  return sentence;
}

std::string Heading(const std::string& inName, const std::string& inSummary) {
  std::string upper;
  // Upper case comes before escaping, since it would otherwise turn the escape "\e" into another
  // one. The cast is needed because toupper is undefined for negative values.
  for (const char c : inName) upper += char(std::toupper(static_cast<unsigned char>(c)));
  // The empty pair of quotes leaves the date field of the title blank.
  return ".TH " + RoffWords(upper) + " 1 \"\" \"Trimwise " + TRIMWISE_VERSION +
         "\" \"User Commands\"\n.SH NAME\n" + Roff(inName + " - " + inSummary);
}

// Text with indented lines, as the help's closing text has them: an indented
// run of lines stays as it is, other lines flow, and empty lines part
// paragraphs.
std::string Paragraphs(const std::string& inText) {
  std::string page = ".PP\n";
  bool kept = false;
  std::istringstream in(inText);
  for (std::string line; std::getline(in, line);) {
    const bool indented = !line.empty() && line[0] == ' ';
    // The request is written only when the kind of line changes. An empty line does not count as
    // indented, so it ends an indented run before starting its paragraph.
    if (indented != kept) page += indented ? ".nf\n" : ".fi\n";
    kept = indented;
    if (line.empty()) {
      page += ".PP\n";
    } else {
      page += Roff(line);
    }
  }
  // A text that ends within an indented run would otherwise leave filling off for the sections
  // after it.
  if (kept) page += ".fi\n";
  return page;
}

// An option's names and value in roff: "-o, --output DIR", the names bold,
// the value italic.
std::string OptionNames(const CLI::Option& inOption) {
  const auto bold = [](const std::string& inName) { return "\\fB" + RoffWords(inName) + "\\fR"; };
  const auto italic = [](const std::string& inName) { return "\\fI" + RoffWords(inName) + "\\fR"; };
  // A positional has no dashes and may be given several times, so it is shown by name alone with
  // dots after it.
  if (inOption.get_positional()) return italic(inOption.get_name()) + "...";
  std::string names;
  // CLI11 holds the names without their dashes, so one is added to short names and two to long
  // ones.
  for (const std::string& name : inOption.get_snames()) {
    names += (names.empty() ? "" : ", ") + bold("-" + name);
  }
  for (const std::string& name : inOption.get_lnames()) {
    names += (names.empty() ? "" : ", ") + bold("--" + name);
  }
  if (TakesValue(inOption)) names += " " + italic(ValueName(inOption));
  return names;
}

// ---- Completions ----------------------------------------------------------

// What an option's value is, by the name its help gives it.
enum class ValueKind { kNone, kFile, kFolder, kSetting, kNumber };

// Decides by the value's name in the help, so renaming a value there changes its completion. A
// name not listed here counts as a file.
ValueKind KindOf(const CLI::Option& inOption) {
  if (!TakesValue(inOption)) return ValueKind::kNone;
  const std::string type = ValueName(inOption);
  if (type == "DIR") return ValueKind::kFolder;
  if (type == "NAME=VALUE") return ValueKind::kSetting;
  if (type == "N") return ValueKind::kNumber;
  return ValueKind::kFile;
}

// The options a user types, the positional PATH left out.
std::vector<const CLI::Option*> Named(const CLI::App& inApp) {
  // The pointers belong to inApp, which must outlive the list.
  return inApp.get_options([](const CLI::Option* inOption) { return !inOption->get_positional(); });
}

// An option's help cut short for a completion menu: its first clause.
std::string Short(const std::string& inText) {
  size_t end = inText.size();
  // The earliest of the stops wins: "Write to DIR, not in place; keeps names" becomes "Write to
  // DIR". A stop that is not found gives the largest size value, which leaves the end alone.
  for (const char* stop : {"; ", " (", ": ", ", "}) end = std::min(end, inText.find(stop));
  std::string text = inText.substr(0, end);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

std::string Joined(const std::vector<std::string>& inWords, const std::string& inSuffix) {
  std::string joined;
  // LOG and BACKUP with the suffix "=" become "LOG= BACKUP=".
  for (const std::string& word : inWords) joined += (joined.empty() ? "" : " ") + word + inSuffix;
  return joined;
}

// inText in single quotes for a shell; inInside escapes what else needs it.
std::string Quoted(const std::string& inText, const std::string& inQuote) {
  // inQuote is what stands in for an apostrophe, as shells differ there. Other characters,
  // backslashes included, pass through unchanged, so a caller whose shell reads them inside quotes
  // escapes them first.
  std::string quoted = "'";
  for (const char c : inText) {
    if (c == '\'') {
      quoted += inQuote;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::string CliManualPage(const CLI::App& inApp) {
  const std::string name = inApp.get_name();
  std::string page = Heading(name, FirstSentence(inApp.get_description()));
  // The bold request covers its own line only. Roff ends the name with a newline, so the
  // placeholders start a line of their own and set their own fonts.
  page += ".SH SYNOPSIS\n.B " + Roff(name) + "[\\fIOPTIONS\\fR] [\\fIPATH\\fR...]\n";
  page += ".SH DESCRIPTION\n" + Roff(inApp.get_description());
  page += ".SH OPTIONS\n";
  // The options of each group, in the order of the groups' first options.
  std::vector<std::string> groups;
  for (const CLI::Option* option : inApp.get_options()) {
    if (std::find(groups.begin(), groups.end(), option->get_group()) == groups.end()) {
      groups.push_back(option->get_group());
    }
  }
  for (const std::string& group : groups) {
    page += ".SS " + Roff(group);
    for (const CLI::Option* option : inApp.get_options()) {
      if (option->get_group() != group) continue;
      // The names already hold font escapes, so they go through Lines alone; Roff would escape
      // those backslashes and print them as text.
      page += ".TP\n" + Lines(OptionNames(*option)) + Roff(option->get_description());
    }
  }
  page += ".SH DETAILS\n" + Paragraphs(inApp.get_footer());
  page += ".SH SEE ALSO\n.BR trimwise (1),\n.BR gifsicle (1)\n";
  return page;
}

std::string CliDesktopManualPage() {
  const std::string description = kKappDescription;
  std::string page = Heading("trimwise", FirstSentence(description));
  const std::string usage = kKappUsageLine;
  // The usage line must contain a space: what stands before it is the program, in bold, and the
  // rest goes on the next line.
  const size_t space = usage.find(' ');
  page += ".SH SYNOPSIS\n.B " + Roff(usage.substr(0, space)) + Roff(usage.substr(space + 1));
  page += ".SH DESCRIPTION\n" + Roff(description) + ".SH OPTIONS\n";
  std::istringstream options(kKappOptions);
  for (std::string line; std::getline(options, line);) {
    // "  --name  What it does"
    const size_t start = line.find_first_not_of(' ');
    // In the line above, start is 2 and gap is 8, so the name is the 6 characters "--name" and the
    // text begins at 10. A single space within a name does not end it. The option text must hold
    // no blank line, as substr would throw on one.
    const size_t gap = line.find("  ", start);
    page += ".TP\n\\fB" + RoffWords(line.substr(start, gap - start)) + "\\fR\n" +
            Roff(line.substr(line.find_first_not_of(' ', gap)));
  }
  page += ".SH FILES\n" + Roff(kKappFooter);
  page += ".SH SEE ALSO\n.BR trimwise\\-cli (1)\n";
  return page;
}

std::string CliBashCompletion(const CLI::App& inApp, const std::vector<std::string>& inSettings) {
  const std::string name = inApp.get_name();
  std::string words;
  std::string cases;
  // Each case returns after its reply, so the general completion at the end of the function does
  // not replace it.
  const auto addCase = [&cases](const std::string& inNames, const std::string& inReply) {
    cases += "    " + inNames + ")\n      " + inReply + "\n      return ;;\n";
  };
  std::string files, folders, settings, numbers;
  for (const CLI::Option* option : Named(inApp)) {
    std::string names;
    // The names joined by bars form a case pattern, such as "-o|--output"; with spaces in place of
    // the bars they serve as the word list.
    for (const std::string& s : option->get_snames()) names += (names.empty() ? "-" : "|-") + s;
    for (const std::string& l : option->get_lnames()) names += (names.empty() ? "--" : "|--") + l;
    std::string spaced = names;
    std::replace(spaced.begin(), spaced.end(), '|', ' ');
    words += (words.empty() ? "" : " ") + spaced;
    switch (KindOf(*option)) {
      case ValueKind::kFile: files += (files.empty() ? "" : "|") + names; break;
      case ValueKind::kFolder: folders += (folders.empty() ? "" : "|") + names; break;
      case ValueKind::kSetting: settings += (settings.empty() ? "" : "|") + names; break;
      case ValueKind::kNumber: numbers += (numbers.empty() ? "" : "|") + names; break;
      case ValueKind::kNone: break;
    }
  }
  // A kind without options is left out, as an empty pattern would be a syntax error in bash.
  if (!files.empty()) addCase(files, "COMPREPLY=($(compgen -f -- \"$cur\"))");
  if (!folders.empty()) addCase(folders, "COMPREPLY=($(compgen -d -- \"$cur\"))");
  if (!settings.empty()) {
    // Without nospace, bash would add a space after "NAME=" and part the value from it.
    addCase(settings, "compopt -o nospace\n      COMPREPLY=($(compgen -W \"" +
                          Joined(inSettings, "=") + "\" -- \"$cur\"))");
  }
  // The empty reply matters: without this case, file names would be offered where a number
  // belongs.
  if (!numbers.empty()) addCase(numbers, "COMPREPLY=()");
  std::string function = "_" + name;
  // The function for trimwise-cli is named _trimwise_cli.
  std::replace(function.begin(), function.end(), '-', '_');
  return "# bash completion for " + name + ", made from its option table\n" + function +
         "() {\n  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "  case $prev in\n" +
         cases +
         "  esac\n"
         "  if [[ $cur == -* ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" +
         words +
         "\" -- \"$cur\"))\n"
         "  else\n"
         "    compopt -o filenames\n"
         "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "  fi\n"
         "}\n"
         "complete -F " +
         function + " " + name + "\n";
}

std::string CliZshCompletion(const CLI::App& inApp, const std::vector<std::string>& inSettings) {
  const std::string name = inApp.get_name();
  // With -s, single-letter options can be written together; with -S, nothing after a bare "--" is
  // completed as an option.
  std::string script = "#compdef " + name + "\n# zsh completion for " + name +
                       ", made from its option table\n_arguments -s -S \\\n";
  for (const CLI::Option* option : Named(inApp)) {
    std::string help;
    for (const char c : Short(option->get_description())) {
      // Brackets and colons part the fields of an _arguments entry and a backslash escapes them,
      // so the help needs all of them escaped.
      if (c == '[' || c == ']' || c == ':' || c == '\\') help += '\\';
      help += c;
    }
    const ValueKind kind = KindOf(*option);
    std::string action;
    switch (kind) {
      case ValueKind::kFile: action = ":" + ValueName(*option) + ":_files"; break;
      case ValueKind::kFolder: action = ":" + ValueName(*option) + ":_files -/"; break;
      case ValueKind::kSetting:
        action = ":" + ValueName(*option) + ":(" + Joined(inSettings, "=") + ")";
        break;
      // An action of one space shows the value's name as a message and offers no matches.
      case ValueKind::kNumber: action = ":" + ValueName(*option) + ": "; break;
      case ValueKind::kNone: break;
    }
    const bool repeated = option->get_expected_max() > 1;
    std::vector<std::string> forms;
    for (const std::string& s : option->get_snames()) {
      // The plus sign lets the value follow in the same word or in the next one. The equals sign
      // below does so for a long name, after a "=" or in the next word.
      forms.push_back("-" + s + (kind == ValueKind::kNone ? "" : "+"));
    }
    for (const std::string& l : option->get_lnames()) {
      forms.push_back("--" + l + (kind == ValueKind::kNone ? "" : "="));
    }
    for (const std::string& form : forms) {
      std::string exclusive;
      // Lists the forms that rule each other out, so "--output" is no longer offered once "-o" is
      // typed. An option that may be repeated gets a star instead.
      if (!repeated && forms.size() > 1) {
        for (const std::string& other : forms) {
          std::string bare = other;
          // The list takes bare names, so the mark for a value is removed again.
          if (bare.back() == '+' || bare.back() == '=') bare.pop_back();
          exclusive += (exclusive.empty() ? "" : " ") + bare;
        }
        exclusive = "(" + exclusive + ")";
      }
      // A finished entry for a folder option reads '(-o --output)-o+[help]:DIR:_files -/' with its
      // quotes.
      script +=
          "  " +
          Quoted((repeated ? "*" : "") + exclusive + form + "[" + help + "]" + action, "'\\''") +
          " \\\n";
    }
  }
  // Has no backslash at its end, which closes the command that the entries above continue.
  return script + "  '*:PATH:_files'\n";
}

std::string CliFishCompletion(const CLI::App& inApp, const std::vector<std::string>& inSettings) {
  const std::string name = inApp.get_name();
  std::string script = "# fish completion for " + name + ", made from its option table\n";
  for (const CLI::Option* option : Named(inApp)) {
    std::string line = "complete -c " + name;
    for (const std::string& s : option->get_snames()) line += " -s " + s;
    for (const std::string& l : option->get_lnames()) line += " -l " + l;
    switch (KindOf(*option)) {
      // For fish, -r says a value is required and -F allows file names; -x, used below, requires a
      // value and turns file names off.
      case ValueKind::kFile: line += " -r -F"; break;
      case ValueKind::kFolder: line += " -x -a '(__fish_complete_directories)'"; break;
      case ValueKind::kSetting: line += " -x -a " + Quoted(Joined(inSettings, "="), "\\'"); break;
      case ValueKind::kNumber: line += " -x"; break;
      case ValueKind::kNone: break;
    }
    std::string help;
    for (const char c : Short(option->get_description())) {
      // Inside single quotes fish still reads a backslash as an escape, so it is doubled here.
      // Quoted then adds its own for apostrophes; doubling after that would spoil them.
      if (c == '\\') help += '\\';
      help += c;
    }
    script += line + " -d " + Quoted(help, "\\'") + "\n";
  }
  return script;
}
