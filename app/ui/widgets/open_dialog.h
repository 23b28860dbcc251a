#pragma once

#include "platform/async/shared_future.h"

#include <QDialog>
#include <QObject>

#include <QCoro/QCoroTask>

#include <optional>

// Opens `dialog` (open(), never exec()) and waits until it is closed. Accepted: the given member
// of the dialog gives the value; rejected, closed otherwise or destroyed with its parent:
// nothing. The dialog deletes itself once closed.
template<typename Dialog, typename Result>
QCoro::Task<std::optional<Result>> openDialogForResult(Dialog *dialog, std::optional<Result> (Dialog::*result)() const)
{
    PPromise<std::optional<Result>> answer;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [answer, dialog, result](int code) mutable {
        answer.tryComplete(code == QDialog::Accepted ? (dialog->*result)() : std::nullopt);
    });
    QObject::connect(dialog, &QObject::destroyed, [answer]() mutable { answer.tryComplete(std::nullopt); });
    dialog->open();
    co_return co_await answer.future();
}
