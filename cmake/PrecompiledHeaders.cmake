# Precompiled headers: the Qt, QCoro and standard headers nearly every source file includes.
# Each library precompiles them once; the test programs share the one of the test support library.
set(PARLIVO_PRECOMPILED_HEADERS
  <algorithm> <chrono> <exception> <functional> <memory> <optional> <vector>
  <QByteArray> <QDateTime> <QDebug> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
  <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer> <QUrl> <QVariant>
  <QCoro/QCoroTask>)
set(PARLIVO_PRECOMPILED_WIDGET_HEADERS
  <QApplication> <QColor> <QHBoxLayout> <QLabel> <QPainter> <QPushButton> <QVBoxLayout> <QWidget>)

# parlivo_precompile_headers(<target> [WIDGETS] [HEADERS <header>...])
# Precompiles the common headers for the target, with the widget headers when WIDGETS is given.
function(parlivo_precompile_headers target)
  cmake_parse_arguments(PCH "WIDGETS" "" "HEADERS" ${ARGN})
  set(headers ${PARLIVO_PRECOMPILED_HEADERS})
  if(PCH_WIDGETS)
    list(APPEND headers ${PARLIVO_PRECOMPILED_WIDGET_HEADERS})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers} ${PCH_HEADERS})
endfunction()
