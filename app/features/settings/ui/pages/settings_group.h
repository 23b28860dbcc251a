#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// A group of settings entries: a full-width panel (panel surface, corner radius 22, padding 10)
// with an optional title (small title style, bold, primary colour, padded 8 horizontally and 6
// vertically) above its entries, which it shows in the order they were added.
//
// Object name of the title: "settingsGroupTitle".
class PSettingsGroup : public QWidget
{
    Q_OBJECT

public:
    static constexpr int radius = 22;
    static constexpr int padding = 10;

    explicit PSettingsGroup(QWidget *parent = nullptr);

    // Absent hides the title.
    void setTitle(const std::optional<QString> &title);
    std::optional<QString> title() const { return m_titleText; }

    // Takes ownership of `entry` and shows it below the entries added before.
    void addEntry(QWidget *entry);
    QList<QWidget *> entries() const { return m_entries; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QList<QWidget *> m_entries;
    std::optional<QString> m_titleText;
};
