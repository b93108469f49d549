# The data layer of the server runtime library: buffers, streams, tables, values, XML,
# preferences, registry keys and character sets.
target_sources(NWMP PRIVATE
  NWBuffer.cpp
  NWBufferStream.cpp
  NWCharBuffer.cpp
  NWCharset.cpp
  NWCharsetConverter.cpp
  NWHash.cpp
  NWHashTable.cpp
  NWInputStream.cpp
  NWMemInputStream.cpp
  NWOutputStream.cpp
  NWPrefsDoc.cpp
  NWRandom.cpp
  NWRegKey.cpp
  NWSettingsStore.cpp
  NWTextCodec.cpp
  NWValue.cpp
  NWValueWriter.cpp
  NWXmlBase.cpp
  NWXmlComment.cpp
  NWXmlDeclaration.cpp
  NWXmlDocument.cpp
  NWXmlElement.cpp
  NWXmlNode.cpp
  NWXmlText.cpp
  NWXmlUnknown.cpp
)
