// tvdb's entry: the global options, the default DataPath from SP.DAT, and the exit codes
// (0 done, 1 the database refused the request or a file operation failed, 2 a bad command line).
#include <iostream>

#include "platform/settings.h"
#include "platform/system_error.h"
#include "tools/tvdb/tvdb.h"

namespace {

// The first value of SP.DAT in the working directory, or empty when there is none.
std::string DataPathOfSetup(tv::FileSystem& files) {
  if (!files.Exists("SP.DAT")) return "";
  try {
    tv::TextReader in = files.OpenText("SP.DAT");
    return in.ReadItem();
  } catch (const tv::SystemError&) {
    return "";
  }
}

}  // namespace

int main(int argc, char** argv) {
  tv::IgnoreWriteSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  tv::FileSystem files(tv::Settings::Load("."));
  tv::tvdb::Context ctx{files, "", "CTL", "A", false};
  bool data_path_given = false;
  try {
    std::size_t i = 0;
    for (; i < args.size() && !args[i].empty() && args[i][0] == '-'; ++i) {
      const std::string& opt = args[i];
      if (opt == "--json") {
        ctx.json = true;
        continue;
      }
      if (opt == "-h" || opt == "--help") {
        std::cout << tv::tvdb::UsageText();
        return 0;
      }
      if (opt != "-d" && opt != "-t" && opt != "-v") {
        throw tv::tvdb::UsageError("unknown option " + opt);
      }
      if (i + 1 >= args.size()) throw tv::tvdb::UsageError(opt + " needs a value");
      const std::string& value = args[++i];
      if (opt == "-d") {
        ctx.dataPath = value;
        data_path_given = true;
      } else if (opt == "-t") {
        if (value != "CTL" && value != "MVG" && value != "CAP") {
          throw tv::tvdb::UsageError("study type: CTL, MVG or CAP");
        }
        ctx.studyType = value;
      } else {
        if (value.size() != 1 || value[0] < 'A' || value[0] > 'J') {
          throw tv::tvdb::UsageError("volume: A to J");
        }
        ctx.volume = value;
      }
    }
    if (!data_path_given) ctx.dataPath = DataPathOfSetup(files);
    return tv::tvdb::RunCommand(ctx, std::vector<std::string>(args.begin() + i, args.end()));
  } catch (const tv::tvdb::UsageError& e) {
    std::cerr << "tvdb: " << e.what() << "\n\n" << tv::tvdb::UsageText();
    return 2;
  } catch (const tv::tvdb::DatabaseError& e) {
    std::cerr << "tvdb: " << e.what() << "\n";
    return 1;
  } catch (const tv::SystemError& e) {
    std::cerr << "tvdb: " << tv::ErrorText(e.number()) << " (" << e.what() << ")\n";
    return 1;
  }
}
