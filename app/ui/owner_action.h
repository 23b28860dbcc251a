#pragma once

// The start of an action the owner asked for that sends a request: a button, a key, a choice made
// in a dialog, a menu item. A proxy that refused the owner's credentials (PHttpProxyGate) is tried
// once more for it, bounded as ever; without this the refusal stands, and the request fails at
// once without reaching the network.
//
// The page's action calls it right before it starts the request: after the dialog that asks the
// owner first (what runs while a dialog is open is not the owner's asking, and would take the
// proxy's one more try for itself), before the notifier or repository method that sends. Never
// from a notifier, a provider's build, a timer, a retry or a reload on a page's return: those run
// when nobody asked, and a refusal stays final for them. (This header is screen code: the domain
// and data folders cannot include it.)
//
// What sends nothing (the theme, typing, a step of the onboarding, opening a page) does not call
// it: the proxy's next try would go to whatever automatic request came next. Scrolling the feed to
// its end does not either: a wheel turned past the end asks for the next page again and again, and
// each time would cost the owner's account one more refused sign-in at the proxy.
//
//     POwnerAction::starts();
//     auto saving = container().notifier(qrCodeDesignNotifierProvider).saveDesign(design);
//     auto run = runAction(std::move(saving), failedText);
namespace POwnerAction {

void starts();

} // namespace POwnerAction
