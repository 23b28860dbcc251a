/*
 * Tells the proxy gate that the owner asked again, through ownerAsksAgain().
 */
#include "app/ui/owner_action.h"

#include "platform/backend/http_proxy_gate.h"

void POwnerAction::starts()
{
    PHttpProxyGate::ownerAsksAgain();
}
