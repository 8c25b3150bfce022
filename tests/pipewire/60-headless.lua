-- Headless WirePlumber for the tests: no sound card, camera or D-Bus to watch.
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
