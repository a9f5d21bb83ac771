# Sources and public headers of this subsystem, appended to ORV_UTIL_SOURCES and
# ORV_UTIL_HEADERS (paths relative to the project root).
list(APPEND ORV_UTIL_HEADERS
  include/orv/Notifier.h
  include/orv/Observable.h
  include/orv/Observer.h
  include/orv/LazyObject.h
  include/orv/FunctionObserver.h
  include/orv/GraphWriter.h)
list(APPEND ORV_UTIL_SOURCES
  src/notify/Notifier.cpp
  src/notify/Node.cpp
  src/notify/DepthPropagation.cpp
  src/notify/Delivery.cpp
  src/notify/Queue.cpp
  src/notify/Observable.cpp
  src/notify/Observer.cpp
  src/notify/LazyObject.cpp
  src/notify/FunctionObserver.cpp
  src/notify/GraphWriter.cpp)
