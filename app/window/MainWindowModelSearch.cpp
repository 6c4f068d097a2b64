// The window model's meter search: the context menu that offers it, the search run as a run is,
// and what it found applied to the boxes.
#include <algorithm>
#include <exception>

#include "app/window/MainWindowModel.h"
#include "app/window/RunOutcomeTexts.h"
#include "app/window/SearchPlansAndTexts.h"
#include "app/window/StartChecks.h"
#include "app/window/VersionText.h"
#include "app/window/WindowTexts.h"
#include "common/OperationLog.h"
#include "platform/PortPresence.h"
#include "run/VelmoSystem.h"

namespace velmo {

std::vector<MenuItem> MainWindowModel::ContextMenu() const {
  const bool idle = !control_.Running() && !control_.ClosePending() && !writingSupport_;
  return {{WindowCommand::FindMeter, FindMeterText, FindMeterShortcut, idle},
          {WindowCommand::OpenProtocol, ProtocolMenuText, ProtocolShortcut,
           idle && !system_.Run().RecordFile().empty()},
          {WindowCommand::WriteSupport, SupportButtonCaption, {}, idle}};
}

void MainWindowModel::CommandChosen(WindowCommand command) {
  switch (command) {
    case WindowCommand::FindMeter:
      FindMeter();
      break;
    case WindowCommand::OpenProtocol:
      ProtocolRequested();
      break;
    case WindowCommand::WriteSupport:
      SupportClicked();
      break;
  }
}

void MainWindowModel::FindMeter() {
  if (control_.Running() || control_.ClosePending() || writingSupport_) return;
  // Only the port must be usable: the speed and the address are what the search looks for.
  const std::vector<std::string> listed = portSource_ ? portSource_() : std::vector<std::string>{};
  const std::optional<ChoiceProblem> problem =
      CheckLineChoices(window_.Choices(), [&listed](const std::string& port) {
        return std::find(listed.begin(), listed.end(), port) != listed.end() || PortIsPresent(port);
      });
  if (problem && problem->box == MainControl::cbCOM) {
    window_.ShowNotice(problem->notice);
    window_.FocusControl(problem->box);
    return;
  }
  SearchPlan plan = WindowSearchPlan(window_.Choices(), ProgramVersionText());
  if (searchWaitMs_) plan.scanWaitMs = *searchWaitMs_;
  SearchOutcome outcome = SearchOutcome::NotFound;
  SearchRecord record;
  if (!RunSearch(plan, outcome, record)) return;
  // Nothing at the chosen address: the meter may have another; every address takes minutes, so
  // it is offered, not done.
  if (outcome == SearchOutcome::NotFound && record.meters.empty() && !record.probes.empty() &&
      plan.addresses.size() == 1 && !terminating_ && !control_.ClosePending()) {
    window_.ShowNotice(NotFoundNotice(record));
    SearchPlan sweep = SweepPlan(plan);
    if (searchWaitMs_) sweep.scanWaitFitted = false;
    if (!window_.Ask(SweepQuestion(sweep))) return;
    if (!RunSearch(sweep, outcome, record)) return;
  }
  ApplySearch(plan, outcome, record);
}

bool MainWindowModel::RunSearch(const SearchPlan& plan, SearchOutcome& outcome, SearchRecord& record) {
  if (!control_.Begin()) return false;
  searching_ = true;
  BeginRunView();
  window_.ShowStatus(SearchStatus(plan.ports.empty() ? std::string() : plan.ports[0]));
  MeterFinder finder(system_.Log(), system_.Link());
  finder.StopRequested = [this] { return control_.StopRequested(); };
  finder.Progress = [this](const SearchProgress& progress) {
    lastProgress_ = SearchProgressBar(progress);
    window_.ShowProgress(*lastProgress_);
  };
  // A sweep is after one meter, most often: it stops at the first unless the operator asks for
  // more. Nobody answers while the program is ending.
  if (plan.addresses.size() > 1)
    finder.GoOn = [this](const FoundMeter& meter) {
      return !terminating_ && !control_.StopRequested() && window_.Ask(GoOnQuestion(meter));
    };
  bool searched = false;
  try {
    outcome = finder.Search(plan);
    record = finder.Record();
    WriteSearchRecordBeside(record, system_.Log().LogFolder());
    searched = true;
  } catch (const std::exception& e) {
    if (!terminating_) window_.ShowGeneralError(e.what());
  }
  control_.End();
  searching_ = false;
  EndRunView();
  window_.ShowSeries(SeriesStrip());
  if (searched) {
    const StatusLine ending = !record.meters.empty()              ? StatusLine{}
                              : outcome == SearchOutcome::Stopped ? SearchStoppedStatus()
                                                                  : NotFoundStatus();
    if (record.meters.empty()) {
      window_.ShowStatus(ending);
      if (lastProgress_) {
        lastProgress_->ending = ending.ending;
        window_.ShowProgress(*lastProgress_);
      }
    }
  } else {
    window_.HideProgress();
  }
  if (terminating_) LogTermination();
  if (control_.ClosePending()) {
    Close();
    return false;
  }
  return searched;
}

void MainWindowModel::ApplySearch(const SearchPlan& plan, SearchOutcome outcome, const SearchRecord& record) {
  if (record.meters.empty()) {
    // A stop is the operator's own doing; a port that could not be opened or a line that stayed
    // silent is told.
    if (outcome != SearchOutcome::Stopped) window_.ShowNotice(NotFoundNotice(record));
    return;
  }
  std::size_t chosen = 0;
  if (record.meters.size() > 1) {
    std::vector<std::string> items;
    for (const FoundMeter& meter : record.meters) items.push_back(FoundMeterText(meter));
    const std::optional<std::size_t> choice = window_.ChooseItem(ChooseMeterQuestion(items.size()), items);
    if (!choice || *choice >= items.size()) {
      window_.ShowStatus(NotChosenStatus());
      return;
    }
    chosen = *choice;
  }
  const FoundMeter& meter = record.meters[chosen];
  LineChoices choices = window_.Choices();
  choices.port = meter.port.empty() ? plan.ports.at(0) : meter.port;
  choices.speed = std::to_string(meter.speed);
  choices.address = meter.address;
  window_.ShowChoices(choices);
  SaveRemembered();
  const StatusLine status = FoundStatus(meter);
  window_.ShowStatus(status);
  if (lastProgress_) {
    lastProgress_->ending = status.ending;
    window_.ShowProgress(*lastProgress_);
  }
  system_.Log().WriteLog("Установлены скорость " + choices.speed + " и адрес " +
                         std::to_string(choices.address));
}

}  // namespace velmo
