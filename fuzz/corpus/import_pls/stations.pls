[playlist]
NumberOfEntries=3
File1=http://127.0.0.1:8200/
Title1=Playlist One
File2=not a url
File3=http://127.0.0.1:8201/stream
Version=2
