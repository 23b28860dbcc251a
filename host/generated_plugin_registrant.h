#pragma once

class PPluginRegistry;

// Registers the host's plug-ins in their fixed order.
void registerGeneratedPlugins(PPluginRegistry &registry);
