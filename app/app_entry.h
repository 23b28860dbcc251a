#pragma once

class QWidget;

// The entry the host's engine calls once, after the plug-ins are registered: start-up runs on the
// event loop and places the application's root in `view`.
extern "C" void parlivoAppEntry(QWidget *view);
