// The channel screen, the channel assignment and the readiness prompt.
#include "loggerin/channel_screen.h"

#include "foundation/format.h"
#include "loggerin/logger_field.h"
#include "platform/keys.h"

namespace tv::loggerin {

// Paints the study's channel table, then has the operator fill it in. The screen must be drawn
// first, because the assignment prints only its instructions and puts the entry field for
// characteristic c on row 13 + c, beside the name already there. Accepted answers go into
// lg.ChannelMap. Both prompts read their keys through LoggerField and blank the instruction window
// before they return.
void ChannelScreen(Loggerin& lg) {
  const SharedState& st = lg.state;
  LoggerinBanner(lg.kit, st.volumeLetter, st.studyType, "");
  LoggerinTitle(lg.kit, kTitle);
  Screen& s = lg.p.screen;
  s.PrintAt(13, 5, "TV CHAR. NO.");
  s.PrintAt(13, 25, "CHAR. MEAS.");
  s.PrintAt(13, 45, "DL CHAR. NO.");
  s.PrintAt(13, 65, "# SAMPLES");
  for (int c = 1; c <= lg.charCount; ++c) {
    s.PrintAt(13 + c, 5, NumberStyle(static_cast<double>(c)));
    s.PrintAt(13 + c, 25, lg.chars[static_cast<std::size_t>(c - 1)].name);
  }
  s.PrintAt(3, 49, "PART NO.: " + st.partNo);
  s.PrintAt(4, 49, "IDENTIFICATION: " + st.partId);
  s.PrintAt(5, 49, FormatUsing("STUDY NO. : ###", {static_cast<double>(st.studyNo)}));
  s.PrintAt(6, 49,
            FormatUsing("\\        \\:  \\        \\", {st.headerCaption1, st.headerValue1}));
  s.PrintAt(8, 49, "SAMPLE SIZE   : " + NumberStyle(static_cast<double>(lg.subgroupSize)));
  s.PrintAt(9, 49, "NO. OF SAMPLES: " + NumberStyle(static_cast<double>(lg.existingSamples)));
}

// ChannelMap must already hold charCount + 1 entries, since c indexes it from 1. Channels stored
// before F2 or F3 stay in it; only the returned letter tells that the list is incomplete.
char ChannelAssignment(Loggerin& lg) {
  Screen& s = lg.p.screen;
  s.PrintAt(3, 2, "<F2> Exit  <F3> Clear");
  s.PrintAt(5, 2, "For Each Char. in TOLVANE,");
  s.PrintAt(6, 2, "Enter Char. # from Device");
  if (lg.control()) s.PrintAt(7, 2, "(Enter 0 to specify SKIP)");
  char stop = 0;
  for (int c = 1; c <= lg.charCount && stop == 0; ++c) {
    for (;;) {
      const FieldAnswer a = LoggerField(lg, 13 + c, 45, 2);
      if (a.extended) {
        if (a.code == code_letter::kF2 || a.code == code_letter::kF3) {
          stop = a.code;
          break;
        }
        // Another extended key drops what was typed and starts the same field again.
        continue;
      }
      const int d = ToInt16(ReadNumber(a.text));
      if (d >= 1 && d <= 10) {
        lg.ChannelMap[static_cast<std::size_t>(c)] = d;
        break;
      }
      // The typed text is compared, not d, so an empty field or "00" is no skip and the field is
      // asked again.
      if (lg.control() && a.text == "0") {
        lg.ChannelMap[static_cast<std::size_t>(c)] = 0;
        break;
      }
    }
  }
  ClearInstructions(lg);
  return stop;
}

bool ReadinessPrompt(Loggerin& lg) {
  Screen& s = lg.p.screen;
  s.PrintAt(3, 2, "<F2> EXIT");
  s.PrintAt(5, 2, "MAKE  SURE  DATA  LOGGER");
  s.PrintAt(6, 2, "IS READY FOR TRANSMISSION");
  s.PrintAt(7, 2, "(SHOULD SHOW FLASHING T)");
  s.PrintAt(9, 2, "PRESS <Enter>");
  bool go = true;
  for (;;) {
    const FieldAnswer a = LoggerField(lg, 9, 20, 1);
    if (a.extended) {
      // Every extended key but F2 counts as ready, F3 included.
      go = a.code != code_letter::kF2;
      break;
    }
    // Enter goes on only from an empty field; after typed text the prompt repeats.
    if (a.text.empty()) break;
  }
  ClearInstructions(lg);
  return go;
}

}  // namespace tv::loggerin
