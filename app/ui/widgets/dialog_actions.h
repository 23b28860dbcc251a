#pragma once

class QHBoxLayout;
class QPushButton;

// The row of buttons under a dialog's content: right-aligned, cancel first, 8 px apart.
QHBoxLayout *dialogActionRow(QPushButton *cancel, QPushButton *confirm);
