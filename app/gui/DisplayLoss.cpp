#include "app/gui/DisplayLoss.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace velmo {

namespace {

QtMessageHandler previousHandler = nullptr;
std::function<void()> toolkitEnding;

void MessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (previousHandler != nullptr) previousHandler(type, context, message);
  // Qt's words right before its exit(1): from the event loop ("The X11 connection broke (error
  // N). Did the X11 server die?") and from Xlib's handler ("The X11 connection broke: ...").
  if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")) && toolkitEnding)
    std::exchange(toolkitEnding, nullptr)();
}

}  // namespace

bool DisplayLost() {
  const auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return false;
  if (xcb_connection_has_error(connection) != 0) return true;
  // The server gone, before xcb has read its end: the socket says so without a byte being taken
  // from it. Otherwise Qt would be the first to find out, painting, and end the program there.
  pollfd server{xcb_get_file_descriptor(connection), POLLRDHUP, 0};
  return ::poll(&server, 1, 0) > 0 && (server.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void WhenTheToolkitEndsOverDisplayLoss(std::function<void()> ending) {
  static bool installed = false;
  toolkitEnding = std::move(ending);
  if (!installed) previousHandler = qInstallMessageHandler(MessageHandler);
  installed = true;
}

void EndAfterDisplayLoss() {
  // The log, the record and the remembered choices are on disk already (each written whole when
  // it was written); Qt's threads still run, so nothing is torn down under them.
  std::fflush(nullptr);
  std::_Exit(DisplayLostExitStatus);
}

}  // namespace velmo
