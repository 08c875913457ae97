#!/usr/bin/env python3
"""Writes the seed inputs of fuzz/corpus/ that the suite's fixtures do not already hold as files:
small, well-formed examples of each binary format, written in JUCE's binary value-tree form.
Run from the checkout: python3 fuzz/make-seeds.py"""
import os
import struct
import zipfile
import io

ROOT = os.path.dirname(os.path.abspath(__file__))


def compressed_int(value):
    data = struct.pack('<I', value & 0xFFFFFFFF) if value >= 0 else struct.pack('<I', -value)
    data = data.rstrip(b'\0') or b''
    head = len(data) | (0x80 if value < 0 else 0)
    return bytes([head]) + data


def string(text):
    return text.encode('utf-8') + b'\0'


def var(value):
    if isinstance(value, bool):
        body = bytes([2 if value else 3])
    elif isinstance(value, int) and -2**31 <= value < 2**31:
        body = bytes([1]) + struct.pack('<i', value)
    elif isinstance(value, int):
        body = bytes([6]) + struct.pack('<q', value)
    elif isinstance(value, float):
        body = bytes([4]) + struct.pack('<d', value)
    elif isinstance(value, (bytes, bytearray)):
        body = bytes([8]) + bytes(value)
    elif isinstance(value, list):
        inner = compressed_int(len(value)) + b''.join(var(v) for v in value)
        body = bytes([7]) + inner
    else:
        body = bytes([5]) + string(str(value))
    return compressed_int(len(body)) + body


def tree(kind, props=None, children=()):
    props = props or {}
    out = string(kind) + compressed_int(len(props))
    for name, value in props.items():
        out += string(name) + var(value)
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


def write(target, name, data):
    folder = os.path.join(ROOT, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def record(index, product_id, kind, owned=False):
    return tree('i%d' % index, {
        'productID': product_id, 'name': 'Product ' + product_id, 'productType': kind,
        'description': 'A product', 'manufacturer': 'Vaskel Audio', 'priceInUSCents': 4900,
        'publishedDate': '2021-05-03T12:20:30.123+02:00', 'price': '$49', 'bIsOnSale': False,
        'ratings': 4.5, 'num_reviews': 3, 'bOwnedByUser': owned, 'revisionNumber': 2,
        'compatibleBuild': 2, 'category': 'Effects', 'relatedProducts': '12,13', 'keywords': 'warm',
        'imageID': '3', 'download_size': 123456, 'acquiredDate': '2021-05-03T12:20:30.123Z'})


# "Catalog.db"
write('catalog_cache', 'two-records', tree('catalog', {'catalog_update_date': '2021-05-03T12:20:30Z', 'catalog_email': 'a@b.c'},
                                          [tree('data', {}, [record(0, '12', 'plugins', True), record(1, '6649', 'software')])]))
write('catalog_cache', 'empty', tree('catalog', {'catalog_update_date': '', 'catalog_email': ''}, [tree('data')]))

# a preset as the preset manager writes one: the sound, MPE, cables and mappings
preset = tree('main', {'preset_File_Version': 1, 'presetType': 1, 'presetName': 'Warm', 'optionalKeywords': 'soft',
                       'standaloneTempo': 120.0},
              [tree('pd', {'gain': 0.25}, [tree('knob', {'value': 0.5})]),
               tree('mpe', {'usesPitchBend': True, 'pitchBendRange': 48},
                    [tree('controls', {}, [tree('c', {'mpeControlName': 'knob', 'dimension': 1, 'min': 0.0, 'max': 1.0})])]),
               tree('cables'),
               tree('mappings', {}, [tree('c_0', {'type': 0, 'controlName': 'knob', 'isGlobal': False})])])
write('preset_file', 'warm.preset', preset)

# the controllers file, and an "mpe" child (first byte: 0 controllers, 1 MPE)
write('controllers', 'two-mappings', b'\0' + tree('mappings', {}, [
    tree('c_0', {'type': 0, 'controlName': 'knob', 'isGlobal': True, 'midiMessage': bytes([0xB0, 1, 0])}),
    tree('c_1', {'type': 0, 'controlName': 'slider', 'isGlobal': True, 'midiMessage': bytes([0xB0, 2, 0])})]))
write('controllers', 'mpe-child', b'\1' + tree('mpe', {'usesPitchBend': True, 'pitchBendRange': 48},
                                                [tree('controls', {}, [tree('c', {'mpeControlName': 'knob', 'dimension': 1})])]))

# a host's saved state
write('plugin_state', 'with-sound', tree('savedState', {'zoom': 1.0, 'showtab': False, 'lasttab': 2, 'quality': 1, 'bDirty': False,
                                                        'currentTab': 0, 'bUsingMPEInPreset': False}, [preset.replace(b'main\0', b'pt\0\0'[:3], 1)]))

# a collection file
write('preset_collection', 'one-collection', tree('Collection', {'Collection_ID': 'abc', 'Collection_Name': 'Mine'}, [
    tree('Collection_PresetTree', {}, [tree('Soft', {}, [tree('Warm', {'location': '/tmp/Warm.preset', 'presetID': 'p1', 'name': 'Warm'})])])]))

# "plugin_properties"
write('plugin_properties', 'three-values', tree('plugin_properties', {'count': 3, 'name': 'Glasswing', 'blob': bytes(range(16)), 'big': 2**40, 'ratio': 0.5}))

# a skin resource (its bytes are the skin tree); the module resource seed is the test module's own file
skin = tree('skin', {'id': '{12345678-1234-1234-1234-123456789abc}', 'name': 'knob', 'defaultSize': '40,40'},
            [tree('images', {}, [tree('normal', {'ID': '{22345678-1234-1234-1234-123456789abc}', 'type': 'image'})]),
             tree('colours', {}, [tree('text', {'type': 'colour', 'Data': 'ff00ff00'})])])
write('skin', 'knob-skin', skin)
# the thumbnail cache: "ThmC", a count, one entry (hash, size, "jatm" thumbnail)
header = b'jatm' + struct.pack('<iiqqiii', 512, 4, 44100 * 2, 44100, 1, 0, 0) + b'\0' * 12
thumb = header[:52] + bytes([0x80, 0x7f] * 4)
write('thumbnail_cache', 'one-thumbnail', b'ThmC' + struct.pack('<i', 1) + struct.pack('<qq', 1234567, len(thumb)) + thumb)

# zips: a product (first byte even) or a plug-in module (odd); preset archives: dropped (even) or a pack (odd)
def zip_of(entries, method=zipfile.ZIP_DEFLATED):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()

write('product_zip', 'product', b'\0' + zip_of([('Setup.exe', b'MZ' + b'x' * 200), ('docs/readme.txt', b'hello')]))
write('product_zip', 'module-stored', b'\1' + zip_of([('plugindatafile', b'module' * 20)], zipfile.ZIP_STORED))
write('preset_zip', 'dropped', b'\0' + zip_of([('Mine/Soft/Warm.preset', preset), ('Mine/Loud/Bold.preset', preset)]))
write('preset_zip', 'pack', b'\1' + zip_of([('Soft/Warm.preset', preset)]))

# the favourites and recents file
write('preset_favourites', 'two-entries', b'<?xml version="1.0" encoding="UTF-8"?>\n<FavsAndRecents><RecentPresets>'
      b'<r presetID="p1" timeUsed="2021-05-03T12:20:30.123Z" name="Warm" category="Soft" collection="User Presets"/></RecentPresets>'
      b'<Favorites><f id="p1" name="Warm" category="Soft" collection="User Presets"/></Favorites></FavsAndRecents>\n')

# the preferences and the settings file
write('prefs', 'some-values', b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="LoggingOn" val="0"/>\n'
      b'  <VALUE name="WindowWidth" val="900"/>\n  <VALUE name="UpdateMode" val="1"/>\n  <VALUE name="lastStandaloneTempo" val="nan"/>\n'
      b'  <VALUE name="audioDeviceSettings">\n    <DEVICESETUP deviceType="ALSA" audioOutputDeviceName="default"/>\n  </VALUE>\n</PROPERTIES>\n')
write('settings', 'dmprefs', b'<?xml version="1.0" encoding="UTF-8"?>\r\n<DMPrefs bUseCustomDownloadFolder="1" CustomDownloadFolder="/tmp/x" '
      b'bDeleteInstallersAfterInstall="0" MaxDownloads="4"/>\r\n')

# store replies: first byte picks the kind
page = b'{"data": [{"id": 12, "name": "Glasswing", "type": "plugins", "price": "$49", "price_in_cents": 4900, "current_price_in_cents": 2900,' \
       b' "on_sale": true, "sale_ends_at": "2030-01-01T00:00:00Z", "owned": true, "build": 3, "related": [13, 14], "images": [{"id": 3}]}],' \
       b' "meta": {"current_page": 1, "last_page": 1}}'
write('store_pages', 'catalog-page', b'\x04' + page)
write('store_pages', 'library-page', b'\x05' + page)
write('store_pages', 'store-view-page', b'\x06' + page)
write('store_account', 'notifications', b'\0{"data": [{"id": 7, "title": "Sale", "body": "Half off", "image_url": "https://x/y.png",'
      b' "product_id": 12, "seen": false, "created_at": "2021-05-03T12:20:30Z"}]}')
write('store_account', 'user-info', b'\1{"data": {"id": 17, "name": "Ada", "email": "a@b.c", "roles": ["admin"],'
      b' "manufacturers": [{"id": 3, "name": "Vaskel Audio", "slug": "vaskel"}]}}')
write('store_account', 'cart-price', b'\3{"data": {"total": "$49.00", "items": [{"product_id": 12, "price": "$49.00"}]}}')


# pictures: the smallest PNGs of the tree, a GIF (one frame, and two), an 8 x 8 grey baseline JPEG
def gif(frames):
    head = b'GIF89a' + struct.pack('<HH', 2, 2) + bytes([0x80, 0, 0]) + b'\xff\xff\xff\x00\x00\x00'
    frame = bytes([0x21, 0xf9, 4, 1, 0, 0, 0, 0]) + b'\x2c' + struct.pack('<HHHH', 0, 0, 2, 2) + bytes([0, 2, 2, 0x44, 1, 0])
    return head + frame * frames + b'\x3b'


def jpeg_grey8():
    out = b'\xff\xd8'
    out += b'\xff\xdb' + struct.pack('>H', 67) + b'\x00' + b'\x01' * 64                      # quantisation: all 1
    out += b'\xff\xc0' + struct.pack('>HBHHB', 11, 8, 8, 8, 1) + bytes([1, 0x11, 0])         # 8 x 8, one component
    out += b'\xff\xc4' + struct.pack('>H', 20) + b'\x00' + bytes([1] + [0] * 15) + b'\x00'   # DC: one code, category 0
    out += b'\xff\xc4' + struct.pack('>H', 20) + b'\x10' + bytes([1] + [0] * 15) + b'\x00'   # AC: one code, end of block
    out += b'\xff\xda' + struct.pack('>HB', 8, 1) + bytes([1, 0x00, 0, 63, 0])
    return out + b'\x3f' + b'\xff\xd9'                                                        # "0" "0", padded with ones


for name in ('flat-button/normal.png', 'flat-knob/back.png'):
    with open(os.path.join(ROOT, '..', 'resources', 'test-skins', name), 'rb') as f:
        write('picture', name.replace('/', '-'), f.read())
write('picture', 'one-frame.gif', gif(1))
write('picture', 'grey8.jpg', jpeg_grey8())
write('gif_frames', 'one-frame.gif', gif(1))
write('gif_frames', 'two-frames.gif', gif(2))

# sounds: the test module's click, and a short AIFF
import aifc
import tempfile
with tempfile.TemporaryDirectory() as folder:
    path = os.path.join(folder, 'short.aiff')
    with aifc.open(path, 'wb') as a:
        a.setnchannels(2)
        a.setsampwidth(2)
        a.setframerate(44100)
        a.writeframes(bytes(range(64)) * 2)
    with open(path, 'rb') as f:
        write('sound', 'short.aiff', f.read())
with open(os.path.join(ROOT, '..', 'tests', 'framework', 'host', 'module', 'click.wav'), 'rb') as f:
    write('sound', 'click.wav', f.read())

# fixtures of the suite, as they are
for target, source in (('product_database', 'tests/products/data/VaskelProducts.golden'),
                       ('banner_cache', 'tests/views/data/notifications-three.bin'),
                       ('preset_file', 'tests/framework/host/module/demo-presets/Demo/Soft/Gentle.preset')):
    with open(os.path.join(ROOT, '..', source), 'rb') as f:
        write(target, os.path.basename(source), f.read())
