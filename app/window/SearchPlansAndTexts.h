#pragma once
// The meter search in the window ("Найти прибор"): what it tries (the port chosen, the speeds
// the window offers with the most common first, the address chosen; on request every address),
// and what it tells the operator while it searches and when it has ended. The search itself is
// MeterFinder's, as velmoconf find uses it; the window model runs it and applies what it found.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "app/window/MainWindowView.h"
#include "finder/MeterFinder.h"

namespace velmo {

struct RunRecord;

inline constexpr char FindMeterText[] = "Найти прибор";
// Ctrl+F, as "find" is elsewhere; Ctrl+Alt+L, Ctrl+O, Enter and Esc are taken.
inline constexpr int FindMeterKey = 'F';
inline constexpr char FindMeterShortcut[] = "Ctrl+F";
bool IsFindMeterKey(int keyCode, bool ctrl, bool alt);

// The addresses a sweep tries: every address a meter on a line may have.
inline constexpr int SweepFirstAddress = 1;
inline constexpr int SweepLastAddress = 247;

// The search of the port, speed and address chosen in the window. Address 0 (the broadcast, to
// which no meter answers) is searched as 1, the address meters leave the factory with.
SearchPlan WindowSearchPlan(const LineChoices& choices, const std::string& program);
// The same port and speeds at every address of a line.
SearchPlan SweepPlan(SearchPlan plan);

// The status line while the search is under way.
StatusLine SearchStatus(const std::string& port);
// The bar under it: "2 из 7: 9600 бод, адрес 3".
ProgressBar SearchProgressBar(const SearchProgress& progress);

// A meter found, in a line: "ВЕЛМО-307 № 12345678, 9600 бод, адрес 3".
std::string FoundMeterText(const FoundMeter& meter);
// The status line when a meter's speed and address were taken.
StatusLine FoundStatus(const FoundMeter& meter);
// The question when several meters answered; each item is a meter as FoundMeterText says it.
std::string ChooseMeterQuestion(std::size_t meters);
// The status line when nothing answered, and when the operator stopped the search.
StatusLine NotFoundStatus();
StatusLine SearchStoppedStatus();
// The status line when several answered and the operator chose none.
StatusLine NotChosenStatus();
// The notice when nothing answered: what was tried (port, speeds, addresses, the wait) or why
// the port could not be searched, and what to check.
Notice NotFoundNotice(const SearchRecord& record);
// Asked after a search of one address found nothing: the sweep, how long it may take, and that
// it stops at the first meter found.
std::string SweepQuestion(const SearchPlan& sweep);
// "2 мин", "20 с": a sweep's length as the operator reads it.
std::string DurationText(std::chrono::microseconds time);
// Asked when a sweep has found a meter: whether to look for more (No, the default, takes it).
std::string GoOnQuestion(const FoundMeter& meter);

// Asked after a run's failure notice when the meter did not answer the run's first request (its
// identification): the speed may be another. The search tries the address chosen only (as
// WindowSearchPlan makes it), and says so.
std::string FindAfterSilenceQuestion(int address);
bool NoAnswerAtIdentification(const RunRecord& record);

}  // namespace velmo
