// One include seen from one layer; the build decides whether that layer may see it.
#include LAYER_PROBE_HEADER

// Keeps the object from being empty.
int layerProbeCompiled() { return 1; }
