/*
 * Defines the presenter interface's virtual destructor out of line, defaulted.
 */
#include "platform/updater/update_presenter.h"

PUpdatePresenter::~PUpdatePresenter() = default;
