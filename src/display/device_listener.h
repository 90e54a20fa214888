// The interface of every owner of device resources that must be released
// before the device is reset or destroyed and made again afterwards.
#pragma once

namespace corvale {

class Display;

class DeviceListener {
public:
    virtual ~DeviceListener() = default;
    // Before a reset or the release of the device: drop every device resource.
    // Returns true to stay registered.
    virtual bool OnDeviceLost(Display& display) = 0;
    // After a successful creation or reset: make the resources again.
    // Returns true to stay registered.
    virtual bool OnDeviceRestored(Display& display) = 0;
};

}  // namespace corvale
