#pragma once
// The keyboard accelerators of a window as its user meets them: every button
// whose caption has a letter carries one (Alt and the underlined letter), and
// no two controls in sight answer the same one. A control hidden away (on a
// tab page not shown, or hidden by the window's layout of the moment) does
// not answer its accelerator, so only what is in sight counts.

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

namespace vellacor::testing {

namespace accelerators {

inline bool hasLetter(const QString &text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

inline QString nameOf(const QWidget *w, const QString &text)
{
    return QStringLiteral("\"%1\" (%2)").arg(text, w->objectName());
}

} // namespace accelerators

// The faults of the window as it stands: "no accelerator: ..." for a button
// without one, "same accelerator Alt+X: ..., ..." for two controls with one.
inline QStringList acceleratorFaults(const QWidget *window)
{
    using namespace accelerators;
    QStringList faults;
    QMap<QString, QString> holders;  // accelerator -> the control that has it
    const auto hold = [&](const QWidget *w, const QString &text) {
        const QString key = QKeySequence::mnemonic(text).toString();
        if (key.isEmpty())
            return;
        const QString name = nameOf(w, text);
        if (holders.contains(key))
            faults << QStringLiteral("same accelerator %1: %2, %3").arg(key, holders[key], name);
        else
            holders.insert(key, name);
    };
    const auto inSight = [window](const QWidget *w) { return w == window || w->isVisibleTo(window); };

    for (const QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        if (!inSight(b))
            continue;
        const bool button = qobject_cast<const QPushButton *>(b) || qobject_cast<const QToolButton *>(b);
        if (button && hasLetter(b->text()) && QKeySequence::mnemonic(b->text()).isEmpty())
            faults << QStringLiteral("no accelerator: ") + nameOf(b, b->text());
        hold(b, b->text());
    }
    for (const QTabBar *bar : window->findChildren<QTabBar *>())
        if (inSight(bar))
            for (int i = 0; i < bar->count(); ++i)
                hold(bar, bar->tabText(i));
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (inSight(label) && label->buddy())
            hold(label, label->text());
    for (const QGroupBox *group : window->findChildren<QGroupBox *>())
        if (inSight(group))
            hold(group, group->title());
    return faults;
}

// The same for every page of every tab widget of the window, each page
// shown in turn (with the pages that hold it); each fault named once.
inline QStringList acceleratorFaultsOnEveryPage(QWidget *window)
{
    QStringList faults = acceleratorFaults(window);
    for (QTabWidget *tabs : window->findChildren<QTabWidget *>()) {
        for (int page = 0; page < tabs->count(); ++page) {
            for (QWidget *above = tabs->parentWidget(); above && above != window; above = above->parentWidget())
                if (auto *outer = qobject_cast<QTabWidget *>(above))
                    for (int k = 0; k < outer->count(); ++k)
                        if (outer->widget(k)->isAncestorOf(tabs))
                            outer->setCurrentIndex(k);
            tabs->setCurrentIndex(page);
            for (const QString &fault : acceleratorFaults(window))
                if (!faults.contains(fault))
                    faults << fault;
        }
    }
    return faults;
}

} // namespace vellacor::testing
