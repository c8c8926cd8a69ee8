// The warm-colour panel of the settings window, built once; the returned updater takes every snapshot.

export function buildWarmPanel(_section, _refreshControlState) {
  return () => {};
}
