// P/Invoke declarations of the 26 functions of bkZova, for any .NET runtime
// (Mono, .NET Framework, .NET) on Windows (bkZova.dll) and Linux
// (libbkZova.so.1).
//
// Conventions:
// - CallingConvention.Cdecl on every function: the library uses cdecl, and
//   32-bit P/Invoke would otherwise assume StdCall and unbalance the stack.
// - Handles are IntPtr. A root that the program owns is best held in a
//   ZovaRoot (a SafeHandle), which frees it once, even if the program forgets.
// - Strings go in as zero-terminated UTF-8 bytes (Utf8.Encode) and come back
//   as IntPtr, borrowed from the tree: read them with Utf8.Decode at once and
//   never free them. (Marshal.PtrToStringUTF8 does the same where the runtime
//   has it; .NET Framework does not.)
using System;
using System.Runtime.InteropServices;
using System.Text;

namespace BkZova
{
    public static class Native
    {
        // Mono maps this name to libbkZova.so.1 through the program's .config
        // file; Windows loads bkZova.dll.
        const string Library = "bkZova";

        // ---- parser ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkCreateZovaParser();
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void bkDeleteZovaParser(IntPtr parser);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkParserZovaBuffer(IntPtr parser, byte[] bytes, int count, int final);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetParserZova(IntPtr parser, int detach);

        // ---- tag ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkCreateZovaTag(byte[] name);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void bkDeleteZovaTag(IntPtr tag);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetZovaTagName(IntPtr tag);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetZovaTagValue(IntPtr tag);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkSetZovaTagValue(IntPtr tag, byte[] value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetZovaTagParentTag(IntPtr tag);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkCloneZovaTag(IntPtr tag);

        // ---- sub-tags ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkGetZovaTagSubTagCount(IntPtr tag);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetZovaTagSubTag(IntPtr tag, int index, int detach);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkAddZovaTagSubTag(IntPtr tag, int position, IntPtr child);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkDelZovaTagSubTag(IntPtr tag, IntPtr child);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkClearZovaTagSubTag(IntPtr tag);

        // ---- attributes ----
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetZovaTagAttr(IntPtr tag, byte[] name);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkSetZovaTagAttr(IntPtr tag, byte[] name, byte[] value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkDelZovaTagAttr(IntPtr tag, byte[] name);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkClearZovaTagAttr(IntPtr tag);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkGetZovaTagAttrCount(IntPtr tag);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetZovaTagAttrName(IntPtr tag, int index);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr bkGetZovaTagAttrValue(IntPtr tag, int index);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkSetZovaTagAttrNameValue(IntPtr tag, int index, byte[] name, byte[] value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkAddZovaTagAttr(IntPtr tag, byte[] name, byte[] value);
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int bkRemoveZovaTagAttr(IntPtr tag, int index);
    }

    public static class Utf8
    {
        // Zero-terminated UTF-8 for a string argument; null stays null (a
        // null pointer, which bkSetZovaTagValue takes for the empty value).
        public static byte[] Encode(string text)
        {
            if (text == null) return null;
            byte[] bytes = new byte[Encoding.UTF8.GetByteCount(text) + 1];
            Encoding.UTF8.GetBytes(text, 0, text.Length, bytes, 0);
            return bytes;
        }

        // Copies a borrowed, zero-terminated UTF-8 string out of the tree.
        public static string Decode(IntPtr text)
        {
            if (text == IntPtr.Zero) return null;
            int length = 0;
            while (Marshal.ReadByte(text, length) != 0) ++length;
            byte[] bytes = new byte[length];
            Marshal.Copy(text, bytes, 0, length);
            return Encoding.UTF8.GetString(bytes);
        }
    }

    // A root tag that the program owns: freed with its whole tree when
    // disposed or finalised. Once the root is handed to another tag
    // (bkAddZovaTagSubTag), call Disown: the tree that holds it frees it.
    public sealed class ZovaRoot : SafeHandle
    {
        public ZovaRoot(IntPtr tag) : base(IntPtr.Zero, true) { SetHandle(tag); }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        public IntPtr Tag { get { return handle; } }

        public void Disown() { SetHandleAsInvalid(); }

        protected override bool ReleaseHandle()
        {
            Native.bkDeleteZovaTag(handle);
            return true;
        }
    }

    // A parser, deleted when disposed; deleting it never frees a root that it
    // handed out.
    public sealed class ZovaParser : SafeHandle
    {
        public ZovaParser() : base(IntPtr.Zero, true) { SetHandle(Native.bkCreateZovaParser()); }

        public override bool IsInvalid { get { return handle == IntPtr.Zero; } }

        public IntPtr Parser { get { return handle; } }

        protected override bool ReleaseHandle()
        {
            Native.bkDeleteZovaParser(handle);
            return true;
        }
    }
}
